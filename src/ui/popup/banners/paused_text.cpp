#include "ui/popup/banners/paused_text.h"

namespace tesra::ui {

QString pausedText(const std::optional<QDateTime>& until, const QDateTime& now) {
    const QString plain = QStringLiteral("Capture paused");
    // A pause whose end has passed says nothing about minutes: "for 1 min" would promise a minute that is gone.
    if (!until || !until->isValid() || *until <= now) return plain;
    const qint64 minutes = now.msecsTo(*until) / 60'000 + 1;
    if (minutes >= 55) return QStringLiteral("Capture paused for about an hour");
    return QStringLiteral("Capture paused for %1 min").arg(minutes);
}

} // namespace tesra::ui
