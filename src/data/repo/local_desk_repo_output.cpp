// What leaves the desktop repository towards the user: the output parts write the pasteboard, hold the paste
// stack and sweep the reminders, over the repository's store, blobs, capture memory and result window.
#include "data/repo/local_desk_repo.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/output/output_parts.h"
#include "data/repo/results/result_window.h"

namespace tesra::repo {

// Builds the output parts from callbacks and references. The host, clock and timers are
// dereferenced here, so these three dependencies must be set although they default to null; the
// toolkit is passed on as a pointer and may be unset. The store is asked for through a callback at
// each use, so one opened or replaced later is seen.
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
                // Query and app context are read together at the moment of the call, so they
                // describe the result window as it is then, not as it was when the parts were
                // built.
                return PickScene{m_results->queryText(), m_results->appContextKey()};
            },
        .stackChanged = [this] { notifyListeners(); },
        .remindersDue = onRemindersDue,
    });
}

// ItemOutput: each answered by the output parts.
QCoro::Task<void> LocalDeskRepo::putOnClipboard(Tesra item) { return m_output->putOnClipboard(whole(std::move(item))); }
// Takes bare text with no item behind it, so there is no stored row to complete it from, unlike
// putOnClipboard above.
QCoro::Task<void> LocalDeskRepo::putTextOnClipboard(QString text, bool sensitive) {
    return m_output->putTextOnClipboard(std::move(text), sensitive);
}
QList<Tesra> LocalDeskRepo::pasteStack() const { return m_output->pasteStack(); }
// The items go onto the stack as the caller holds them; `whole` is not applied at this point.
void LocalDeskRepo::pushStackAll(const QList<Tesra>& items) { m_output->pushStackAll(items); }
void LocalDeskRepo::removeFromStack(const QString& uid) { m_output->removeFromStack(uid); }
void LocalDeskRepo::clearStack() { m_output->clearStack(); }
void LocalDeskRepo::reverseStack() { m_output->reverseStack(); }
std::optional<qint64> LocalDeskRepo::addReminder(const QString& uid, qint64 remindAtMs) {
    return m_output->addReminder(uid, remindAtMs);
}
void LocalDeskRepo::clearReminder(qint64 id) { m_output->clearReminder(id); }
QList<models::Reminder> LocalDeskRepo::remindersFor(const QString& uid) const { return m_output->remindersFor(uid); }

} // namespace tesra::repo
