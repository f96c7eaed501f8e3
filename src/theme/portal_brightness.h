#pragma once

#include "theme/platform_brightness.h"

#include <QDBusVariant>

namespace tesra::theme {

// Reads the desktop's colour-scheme setting from the freedesktop settings portal and follows its change signal.
// Qt 6.4 offers no colour-scheme hint of its own. Without a session bus or a portal the desktop counts as light.
class PortalBrightness final : public PlatformBrightness {
    Q_OBJECT
public:
    explicit PortalBrightness(QObject* parent = nullptr);
    [[nodiscard]] bool isDark() const override { return m_dark; }

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void setDark(bool dark);
    bool m_dark = false;
};

} // namespace tesra::theme
