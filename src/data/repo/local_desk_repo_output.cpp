// What leaves the desktop repository towards the user: the output parts write the pasteboard, hold the paste
// stack and sweep the reminders, over the repository's store, blobs, capture memory and result window.
#include "data/repo/local_desk_repo.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/output/output_parts.h"
#include "data/repo/results/result_window.h"

namespace tesra::repo {

void LocalDeskRepo::createOutput() {
    m_output = std::make_unique<OutputParts>(OutputContext{
        .store = [this] { return m_db.get(); },
        .prefs = m_prefs,
        .host = *m_deps.host,
        .toolkit = m_deps.toolkit,
        .clock = *m_deps.clock,
        .timers = *m_deps.timers,
        .ensureBlob = [this](Tesra item) { return ensureBlob(std::move(item)); },
        .blobFile = [this](const Tesra& item) { return m_blobs.pathIfExists(item.blobKey); },
        .rememberText = [this](const QString& text,
                               std::optional<quint32> hash) { m_capture->rememberWrittenText(text, hash); },
        .rememberBlob = [this](const QByteArray& bytes,
                               const QString& uid) { m_capture->rememberWrittenBlob(bytes, uid); },
        .pickScene =
            [this] {
                return PickScene{m_results->queryText(), m_results->appContextKey()};
            },
        .stackChanged = [this] { notifyListeners(); },
        .remindersDue = onRemindersDue,
    });
}

} // namespace tesra::repo
