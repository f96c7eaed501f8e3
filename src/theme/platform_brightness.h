#pragma once

#include <QObject>

namespace tesra::theme {

// Whether the desktop currently prefers a dark colour scheme, and a signal when that changes. Consulted only
// while the appearance preference is "system".
class PlatformBrightness : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] virtual bool isDark() const = 0;

signals:
    void changed();
};

} // namespace tesra::theme
