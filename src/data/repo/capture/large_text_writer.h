#pragma once

#include "crypto/background.h"
#include "data/repo/capture/capture_failure.h"
#include "models/tesra.h"

#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace tesra::store {
class TesraDb;
}

namespace tesra::repo {

// Tags, indexes and writes long copied texts on a thread of its own, through a second writer connection to the
// store, so that no copy holds the event loop however long or hostile its text: tag detection over a megabyte
// may take a second, and its full-text and trigram rows a good part of one more. A store in memory has no second
// writer: there the pipeline writes on its own thread as before.
class LargeTextWriter {
public:
    // A new text item complete but for what its text decides: tags, preview, size, and whether its rich body
    // may be kept.
    struct Job {
        models::Tesra item;
        bool maskSecrets = true;
        std::optional<QString> sourceApp;
        bool queuePush = false;
    };
    struct Outcome {
        enum class Kind { stored, known, failed };
        Kind kind = Kind::failed;
        // The item as stored; or, when the same text was stored meanwhile by another way in, its uid.
        models::Tesra item;
        QString knownUid;
        QString error;
        CaptureFailure failure = CaptureFailure::notWritten;
    };

    explicit LargeTextWriter(std::function<store::TesraDb*()> store);
    // Waits for the text in hand: it is stored rather than lost when the program ends.
    ~LargeTextWriter();
    LargeTextWriter(const LargeTextWriter&) = delete;
    LargeTextWriter& operator=(const LargeTextWriter&) = delete;

    // Whether texts can be written on the worker now: the store is open on a file. Opens the second writer on
    // first use and again when the store was replaced.
    [[nodiscard]] bool available();
    // Runs the job on the worker; one at a time, in order. Call only after available() answered true, and await
    // the outcome with crypto::awaitBackground.
    [[nodiscard]] QFuture<crypto::BackgroundOutcome<Outcome>> write(Job job);

    // What a text decides of its item, on whichever thread: tags (the source application's last), a rich body
    // dropped from a secret, the preview line and the byte size. Pure.
    static void completeText(models::Tesra& item, bool maskSecrets, const std::optional<QString>& sourceApp);

private:
    struct Worker;

    std::function<store::TesraDb*()> m_store;
    store::TesraDb* m_openedFrom = nullptr;
    std::shared_ptr<Worker> m_worker;
    QThreadPool m_thread;
};

} // namespace tesra::repo
