/*
 * Bundles the texts and a callback into a notification with one "Open" action; nothing is posted
 * until a DesktopNotifier is given it.
 */
#include "platform/system/desktop_notification.h"

namespace tesra::platform {

DesktopNotification actionableNotification(QString title, QString body, std::function<void()> onClick) {
    return DesktopNotification{.title = std::move(title),
                               .body = std::move(body),
                               .actions = {QStringLiteral("Open")},
                               .onClick = std::move(onClick)};
}

} // namespace tesra::platform
