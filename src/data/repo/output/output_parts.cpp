/*
 * Builds the pasteboard writer, pick memory, paste stack and reminder sweep from one context and
 * forwards the ItemOutput calls to them. A pasteboard write reports back through the recordPick
 * callback, which joins the item with the scene of the moment and passes both to the pick memory.
 */
#include "data/repo/output/output_parts.h"

namespace tesra::repo {

// Members are initialised in the order the class declares them, so m_ownToolkit exists before
// m_pasteboard takes a reference to it and is destroyed after it. It stays null when the context
// brings a toolkit. The store is passed on without a move because both the picks and the reminders
// need it. The lambda captures `this`, which stays valid because the class cannot be copied or
// moved.
OutputParts::OutputParts(OutputContext context)
    : m_pickScene(std::move(context.pickScene)),
      m_ownToolkit(context.toolkit ? nullptr : std::make_unique<QtToolkitClipboard>()), m_clipboard(context.host),
      m_picks(context.store, context.prefs, context.clock),
      m_pasteboard(m_clipboard, context.toolkit ? *context.toolkit : *m_ownToolkit, context.timers, context.prefs,
                   PasteboardOutputDeps{
                       .ensureBlob = std::move(context.ensureBlob),
                       .blobFile = std::move(context.blobFile),
                       .rememberText = std::move(context.rememberText),
                       .rememberBlob = std::move(context.rememberBlob),
                       .recordPick =
                           [this](const models::Tesra& item) {
                               // Without a scene callback the pick is still recorded, with an
                               // empty query and no app.
                               const PickScene scene = m_pickScene ? m_pickScene() : PickScene{};
                               m_picks.record(item, scene.queryText, scene.app);
                           },
                       .outgoingFolder =
                           context.outgoingFolder ? *context.outgoingFolder : PasteboardOutput::privateOutgoingFolder(),
                   }),
      m_stack(std::move(context.stackChanged)),
      m_reminders(context.store, context.prefs, context.clock, context.timers, context.remindersDue) {}

OutputParts::~OutputParts() = default;

QCoro::Task<void> OutputParts::putOnClipboard(models::Tesra item) {
    return m_pasteboard.putOnClipboard(std::move(item));
}

QCoro::Task<void> OutputParts::putTextOnClipboard(QString text, bool sensitive) {
    return m_pasteboard.putTextOnClipboard(std::move(text), sensitive);
}

QList<models::Tesra> OutputParts::pasteStack() const { return m_stack.items(); }
// These edits reach the stackChanged callback through the stack itself, so nothing is notified
// here; a call that finds nothing to do, such as clearing an empty stack, does not trigger it.
void OutputParts::pushStackAll(const QList<models::Tesra>& items) { m_stack.pushAll(items); }
void OutputParts::removeFromStack(const QString& uid) { m_stack.remove(uid); }
void OutputParts::clearStack() { m_stack.clear(); }
void OutputParts::reverseStack() { m_stack.reverse(); }

std::optional<qint64> OutputParts::addReminder(const QString& uid, qint64 remindAtMs) {
    return m_reminders.addReminder(uid, remindAtMs);
}

void OutputParts::clearReminder(qint64 id) { m_reminders.clearReminder(id); }

QList<models::Reminder> OutputParts::remindersFor(const QString& uid) const { return m_reminders.remindersFor(uid); }

} // namespace tesra::repo
