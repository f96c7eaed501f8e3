#include "data/repo/capture/large_text_writer.h"

#include "crypto/background.h"
#include "data/repo/capture/item_fields.h"
#include "data/sqlite/transaction.h"
#include "data/store/index_text.h"
#include "data/store/tesra_db.h"
#include "data/store/writer_turns.h"
#include "util/memory/freed_memory.h"

#include <QScopeGuard>

namespace tesra::repo {

struct LargeTextWriter::Worker {
    std::unique_ptr<store::TesraDb> db;
    std::unique_ptr<store::WriterTurns::Worker> turns;

    Outcome run(Job job) const {
        // This connection writes long texts only: the pages they passed through are of no use to the next one.
        const auto emptied = qScopeGuard([this] {
            db->connection().releaseCache();
            returnFreedMemorySoon();
        });
        completeText(job.item, job.maskSecrets, job.sourceApp);
        try {
            // Derived before the transaction: the UI thread's writes wait only for the rows themselves.
            const store::IndexText text = store::indexTextFor(job.item);
            if (turns) turns->yieldIfAsked();
            sql::Transaction transaction(db->connection());
            // Another way in (a hotkey) may have stored the same text while this one was tagged.
            if (const auto known = db->uidByContent(*job.item.content))
                return Outcome{.kind = Outcome::Kind::known,
                               .item = {},
                               .knownUid = *known,
                               .error = {},
                               .failure = CaptureFailure::notWritten};
            const auto failures = db->insertNew({{.item = job.item, .haveBlob = false, .text = text}}, job.queuePush);
            if (!failures.isEmpty())
                return Outcome{.kind = Outcome::Kind::failed,
                               .item = {},
                               .knownUid = {},
                               .error = failures[0].error,
                               .failure = CaptureFailure::notWritten};
            transaction.commit();
        } catch (const std::exception& e) {
            return Outcome{.kind = Outcome::Kind::failed,
                           .item = {},
                           .knownUid = {},
                           .error = QString::fromUtf8(e.what()),
                           .failure = captureFailureOf(e)};
        }
        return Outcome{.kind = Outcome::Kind::stored,
                       .item = std::move(job.item),
                       .knownUid = {},
                       .error = {},
                       .failure = CaptureFailure::notWritten};
    }
};

LargeTextWriter::LargeTextWriter(std::function<store::TesraDb*()> store) : m_store(std::move(store)) {
    m_thread.setMaxThreadCount(1);
}

LargeTextWriter::~LargeTextWriter() {
    m_thread.waitForDone();
    // The second writer closes here, on the thread that opened it, while the store it reports to still lives.
    m_worker.reset();
}

bool LargeTextWriter::available() {
    store::TesraDb* db = m_store ? m_store() : nullptr;
    if (!db) return false;
    if (db == m_openedFrom && m_worker) return true;
    // A store replaced since (a restore): the jobs queued for the old one finish first.
    m_thread.waitForDone();
    m_worker.reset();
    m_openedFrom = db;
    try {
        // Open for the session: a writer that held the log uncut would keep it from being cut ever after.
        std::unique_ptr<store::TesraDb> second = db->openLastingWriter();
        if (!second) return false;
        auto worker = std::make_shared<Worker>();
        worker->db = std::move(second);
        if (db->writerTurns()) worker->turns = std::make_unique<store::WriterTurns::Worker>(*db->writerTurns());
        m_worker = std::move(worker);
    } catch (const std::exception&) {
        // The pipeline writes on its own thread instead.
        return false;
    }
    return true;
}

QFuture<crypto::BackgroundOutcome<LargeTextWriter::Outcome>> LargeTextWriter::write(Job job) {
    return crypto::startInBackground(
        m_thread, [worker = m_worker, job = std::move(job)]() mutable { return worker->run(std::move(job)); });
}

void LargeTextWriter::completeText(models::Tesra& item, bool maskSecrets, const std::optional<QString>& sourceApp) {
    const QString& text = *item.content;
    item.tags = detectedTags(text, maskSecrets);
    if (sourceApp && !sourceApp->isEmpty() && !item.tags.contains(*sourceApp)) item.tags.append(*sourceApp);
    if (item.tags.contains(models::kSecretTag)) item.rich.reset();
    item.byteSize = models::textByteSize(text, item.rich);
    item.preview = previewLine(text);
}

} // namespace tesra::repo
