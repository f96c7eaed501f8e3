#pragma once

#include "platform/system/desktop_notification.h"

#include <QList>

namespace tesra::platform {

// Records what would have been shown; `failing` makes every post fail.
class FakeNotifier final : public DesktopNotifier {
public:
    bool failing = false;
    QList<DesktopNotification> shown;
    bool show(const DesktopNotification& notification) override {
        if (failing) return false;
        shown.append(notification);
        return true;
    }
};

} // namespace tesra::platform
