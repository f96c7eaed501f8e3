#include "data/backup/batch_writer.h"

#include "data/sqlite/sql_error.h"
#include "data/sqlite/transaction.h"
#include "data/store/index_merger.h"
#include "data/store/tesra_db.h"
#include "data/store/writer_turns.h"

#include <QLoggingCategory>
#include <QSet>

#include <sqlite3.h>

namespace tesra::backup {

namespace {

Q_LOGGING_CATEGORY(lcBatches, "tesra.backup.import")

using Counts = BatchWriter::Counts;

// SQLite's word for a write the disk had no space for.
bool fillsTheDisk(const std::exception& error) {
    const auto* sql = dynamic_cast<const sql::SqlError*>(&error);
    return sql && sql->code() == SQLITE_FULL;
}

Counts writeRows(store::TesraDb& db, bool queuePushes, const QList<BatchWriter::Row>& rows) {
    Counts counts;
    int attempted = 0;
    try {
        sql::Transaction transaction(db.connection());
        QList<store::TesraDb::NewRow> fresh;
        QSet<QString> freshUids;
        for (const BatchWriter::Row& row : rows) {
            ++attempted;
            // Checked again: something else may have stored the uid while this batch fetched its blobs. An
            // earlier entry of this very batch is not in the store yet; its uid met again is present all the same.
            if (!row.fillsRedacted && (freshUids.contains(row.item.uid) || db.updatedAtOf(row.item.uid))) {
                ++counts.skipped;
                continue;
            }
            if (!row.fillsRedacted) {
                freshUids.insert(row.item.uid);
                fresh.append({.item = row.item, .haveBlob = row.haveBlob, .text = row.text});
                continue;
            }
            try {
                db.upsert(row.item, row.haveBlob, queuePushes);
                ++counts.written;
            } catch (const std::exception& e) {
                // A full disk or an I/O error can end the whole transaction: the entries after it would each
                // be committed on their own, and those before it are gone.
                if (!db.connection().inTransaction()) throw;
                ++counts.failed;
                counts.diskFull = counts.diskFull || fillsTheDisk(e);
                qCWarning(lcBatches) << "entry not written:" << e.what();
            }
        }
        // The new entries together: their item rows, then their index rows, which FTS5 writes far faster so.
        const auto failures = db.insertNew(fresh, queuePushes);
        for (const auto& failure : failures) {
            qCWarning(lcBatches) << "entry not written:" << failure.error;
            counts.diskFull = counts.diskFull || failure.diskFull;
        }
        counts.written += int(fresh.size() - failures.size());
        counts.failed += int(failures.size());
        transaction.commit();
    } catch (const std::exception& e) {
        // The batch's transaction could not be kept: none of it was written.
        qCWarning(lcBatches) << "batch not written:" << e.what();
        counts = Counts{.failed = attempted - counts.skipped, .skipped = counts.skipped, .diskFull = fillsTheDisk(e)};
    }
    return counts;
}

} // namespace

void BatchWriter::widen(store::TesraDb& db) {
    if (m_widened || m_narrowed) return;
    try {
        store::IndexMerger::widenMerges(db.connection());
        m_widened = true;
    } catch (const std::exception& e) {
        // Merging as the captures do costs time, nothing else; the next batch tries again.
        qCWarning(lcBatches) << "merges not widened:" << e.what();
    }
}

BatchWriter::BatchWriter(store::TesraDb& db, bool queuePushes)
    : m_db(db), m_queuePushes(queuePushes), m_second(db.openSecondWriter()) {
    if (m_second) m_turns = std::make_unique<store::WriterTurns::Worker>(*db.writerTurns());
    m_thread.setMaxThreadCount(1);
}

BatchWriter::~BatchWriter() {
    m_thread.waitForDone();
    if (!m_widened || m_narrowed) return;
    try {
        store::IndexMerger::narrowMerges(writer()->connection());
    } catch (const std::exception&) {
        // The next open of the store puts the width back.
    }
}

template <typename Fn>
BatchWriter::Job BatchWriter::run(Fn work) {
    if (m_second) return crypto::startInBackground(m_thread, std::move(work));
    crypto::BackgroundOutcome<Counts> outcome;
    try {
        outcome.value.emplace(work());
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return QtFuture::makeReadyFuture(std::move(outcome));
}

BatchWriter::Job BatchWriter::write(QList<Row> rows) {
    return run([this, db = writer(), rows = std::move(rows)] {
        if (m_turns) m_turns->yieldIfAsked();
        widen(*db);
        const Counts counts = writeRows(*db, m_queuePushes, rows);
        store::IndexMerger::wideStepsUntilDone(db->connection(), m_turns.get());
        return counts;
    });
}

void BatchWriter::narrowNow(store::TesraDb& db) {
    if (m_widened && !m_narrowed) {
        if (m_turns) m_turns->yieldIfAsked();
        store::IndexMerger::narrowMerges(db.connection());
        store::IndexMerger::wideStepsUntilDone(db.connection(), m_turns.get());
    }
    m_narrowed = true;
}

BatchWriter::Job BatchWriter::narrow() {
    return run([this, db = writer()] {
        narrowNow(*db);
        return Counts{};
    });
}

BatchWriter::Job BatchWriter::finish() {
    return run([this, db = writer()] {
        narrowNow(*db);
        // Closed here, where its page cache and full-text buffers were allocated: freed on the UI thread, they
        // gave the worker threads' heaps back to the system there, which held the UI loop for 100-180 ms.
        m_second.reset();
        return Counts{};
    });
}

} // namespace tesra::backup
