/*
 * Passes clipboard, paste stack and reminder calls to the matching part of output(), which is
 * looked up on each call, so nothing is cached here.
 */
#include "data/repo/facade/output_facade.h"

#include "data/repo/output/output_parts.h"

namespace tesra::repo {

// Returns the pasteboard's own task, so awaiting it waits for the pasteboard's work without a
// second coroutine in between.
QCoro::Task<void> OutputFacade::putOnClipboard(Tesra item) {
    return output().pasteboard().putOnClipboard(std::move(item));
}

QCoro::Task<void> OutputFacade::putTextOnClipboard(QString text, bool sensitive) {
    return output().pasteboard().putTextOnClipboard(std::move(text), sensitive);
}

// The list is returned by value: later pushes or removals do not change what a caller already
// holds.
QList<Tesra> OutputFacade::pasteStack() const { return output().stack().items(); }
void OutputFacade::pushStackAll(const QList<Tesra>& items) { output().stack().pushAll(items); }
void OutputFacade::removeFromStack(const QString& uid) { output().stack().remove(uid); }
void OutputFacade::clearStack() { output().stack().clear(); }
void OutputFacade::reverseStack() { output().stack().reverse(); }

std::optional<qint64> OutputFacade::addReminder(const QString& uid, qint64 remindAtMs) {
    return output().reminders().addReminder(uid, remindAtMs);
}

// Takes a reminder's id, not the item's uid that addReminder and remindersFor take.
void OutputFacade::clearReminder(qint64 id) { output().reminders().clearReminder(id); }

QList<models::Reminder> OutputFacade::remindersFor(const QString& uid) const {
    return output().reminders().remindersFor(uid);
}

} // namespace tesra::repo
