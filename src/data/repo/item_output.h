#pragma once

#include "models/reminder.h"
#include "models/tesra.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace tesra::repo {

// What leaves the repository towards the user: the clipboard (owed by every repository: copying is what an item
// is for), and two features a repository may not offer, the paste stack and reminders. Without them the stack
// stays empty and a reminder is never set, which is the true answer there.
class ItemOutput {
public:
    virtual ~ItemOutput() = default;

    virtual QCoro::Task<void> putOnClipboard(models::Tesra item) = 0;
    virtual QCoro::Task<void> putTextOnClipboard(QString text, bool sensitive = false) = 0;

    [[nodiscard]] virtual QList<models::Tesra> pasteStack() const { return {}; }
    virtual void pushStackAll(const QList<models::Tesra>&) {}
    virtual void removeFromStack(const QString&) {}
    virtual void clearStack() {}
    virtual void reverseStack() {}

    // The reminder's id, none when none was set.
    virtual std::optional<qint64> addReminder(const QString&, qint64 /*remindAtMs*/) { return std::nullopt; }
    virtual void clearReminder(qint64) {}
    [[nodiscard]] virtual QList<models::Reminder> remindersFor(const QString&) const { return {}; }
};

} // namespace tesra::repo
