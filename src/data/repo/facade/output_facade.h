#pragma once

#include "data/repo/facade/sync_facade.h"

namespace tesra::repo {

class OutputParts;

// The layer of the desktop repository over its sync status: putting items on the pasteboard, the paste stack
// and reminders, answered from the output parts.
class OutputFacade : public SyncFacade {
public:
    using SyncFacade::SyncFacade;

    // The pasteboard output, the paste stack (and its hotkeys), pick memory and the reminder sweep.
    [[nodiscard]] virtual OutputParts& output() const = 0;

    QCoro::Task<void> putOnClipboard(Tesra item) override;
    QCoro::Task<void> putTextOnClipboard(QString text, bool sensitive = false) override;
    [[nodiscard]] QList<Tesra> pasteStack() const override;
    void pushStackAll(const QList<Tesra>& items) override;
    void removeFromStack(const QString& uid) override;
    void clearStack() override;
    void reverseStack() override;
    std::optional<qint64> addReminder(const QString& uid, qint64 remindAtMs) override;
    void clearReminder(qint64 id) override;
    [[nodiscard]] QList<models::Reminder> remindersFor(const QString& uid) const override;
};

} // namespace tesra::repo
