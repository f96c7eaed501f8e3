#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tesra::platform {

// A desktop notification, not yet shown. Clicking the notification itself or any of its actions runs
// `onClick` (the same callback for both).
struct DesktopNotification {
    QString title;
    QString body;
    QStringList actions;
    std::function<void()> onClick;

    // What a notifier calls when the user clicks the body (action -1) or an action button.
    void clicked(int /*action*/ = -1) const {
        if (onClick) onClick();
    }
};

[[nodiscard]] DesktopNotification actionableNotification(QString title, QString body, std::function<void()> onClick);

// Shows desktop notifications (the Linux host's freedesktop notifier; a recording fake in tests).
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // False when the notification could not be posted; callers ignore that.
    virtual bool show(const DesktopNotification& notification) = 0;
};

} // namespace tesra::platform
