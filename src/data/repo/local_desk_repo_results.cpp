// The desktop repository's result window, pasteboard output, paste stack and reminders: thin forwarders to the
// collaborators that own each concern.
#include "data/repo/local_desk_repo.h"

#include "data/repo/blobs/blob_folder.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/output/paste_stack.h"
#include "data/repo/output/pasteboard_output.h"
#include "data/repo/output/pick_memory.h"
#include "data/repo/output/reminder_sweep.h"
#include "data/repo/output/toolkit_clipboard.h"
#include "data/repo/results/embedder.h"
#include "data/repo/results/hybrid_ranker.h"
#include "data/repo/results/result_window.h"
#include "data/repo/results/store_readers.h"
#include "data/store/tesra_db.h"
#include "platform/clipboard/clipboard_bridge.h"

namespace tesra::repo {

void LocalDeskRepo::createResults() {
    ToolkitClipboard* toolkit = m_deps.toolkit;
    if (!toolkit) {
        m_ownToolkit = std::make_unique<QtToolkitClipboard>();
        toolkit = m_ownToolkit.get();
    }
    auto db = [this] { return m_db.get(); };
    m_clipboard = std::make_unique<platform::ClipboardBridge>(*m_deps.host);
    m_embedder = std::make_unique<SidecarEmbedder>([this] { return m_ai ? m_ai->sidecar() : nullptr; });
    m_readers = std::make_unique<StoreReaders>(db);
    auto reader = [this] { return m_readers->current(); };
    m_ranker = std::make_unique<HybridRanker>(reader, m_vectorIndex, *m_tuning, m_prefs, *m_deps.clock);
    m_ranker->setEmbedder(m_embedder.get());
    m_ranker->setTagVectorSource({.current = [this] { return m_ai ? &m_ai->tagVectors() : nullptr; },
                                  .refreshInBackground =
                                      [this] {
                                          if (m_ai) m_ai->refreshTagVectorsInBackground();
                                      }});
    m_results = std::make_unique<ResultWindow>(reader, *m_ranker, [this] { notifyListeners(); });
    m_picks = std::make_unique<PickMemory>(db, m_prefs, *m_deps.clock);
    m_output = std::make_unique<PasteboardOutput>(
        *m_clipboard, *toolkit, *m_deps.timers, m_prefs,
        PasteboardOutputDeps{
            .ensureBlob = [this](Tesra item) { return ensureBlob(std::move(item)); },
            .blobFile = [this](const Tesra& item) { return m_blobs.pathIfExists(item.blobKey); },
            .rememberText = [this](const QString& text,
                                   std::optional<quint32> hash) { m_capture->rememberWrittenText(text, hash); },
            .rememberBlob = [this](const QByteArray& bytes,
                                   const QString& uid) { m_capture->rememberWrittenBlob(bytes, uid); },
            .recordPick =
                [this](const Tesra& item) {
                    m_picks->record(item, m_results->queryText(), m_results->appContextKey());
                },
            .outgoingFolder = PasteboardOutput::privateOutgoingFolder(),
        });
    m_stack = std::make_unique<PasteStack>([this] { notifyListeners(); });
    m_reminders = std::make_unique<ReminderSweep>(db, m_prefs, *m_deps.clock, *m_deps.timers, onRemindersDue);
}

void LocalDeskRepo::refreshWindow() { m_results->refresh(); }

QCoro::Task<void> LocalDeskRepo::setQuery(QString text, models::Scope scope, std::optional<qint64> from,
                                          std::optional<qint64> to, models::SortMode sort) {
    return m_results->setQuery(std::move(text), scope, from, to, sort);
}

QCoro::Task<void> LocalDeskRepo::loadMore() { return m_results->loadMore(); }
QList<Tesra> LocalDeskRepo::visible() const { return m_results->visible(); }
int LocalDeskRepo::matchCount() const { return m_results->matchCount(); }
bool LocalDeskRepo::hasMore() const { return m_results->hasMore(); }

QCoro::Task<void> LocalDeskRepo::putOnClipboard(Tesra item) { return m_output->putOnClipboard(std::move(item)); }

QCoro::Task<void> LocalDeskRepo::putTextOnClipboard(QString text, bool sensitive) {
    return m_output->putTextOnClipboard(std::move(text), sensitive);
}

QList<Tesra> LocalDeskRepo::pasteStack() const { return m_stack->items(); }
void LocalDeskRepo::pushStackAll(const QList<Tesra>& items) { m_stack->pushAll(items); }
void LocalDeskRepo::removeFromStack(const QString& uid) { m_stack->remove(uid); }
void LocalDeskRepo::clearStack() { m_stack->clear(); }
void LocalDeskRepo::reverseStack() { m_stack->reverse(); }

std::optional<qint64> LocalDeskRepo::addReminder(const QString& uid, qint64 remindAtMs) {
    return m_reminders->addReminder(uid, remindAtMs);
}
void LocalDeskRepo::clearReminder(qint64 id) { m_reminders->clearReminder(id); }
QList<models::Reminder> LocalDeskRepo::remindersFor(const QString& uid) const { return m_reminders->remindersFor(uid); }

} // namespace tesra::repo
