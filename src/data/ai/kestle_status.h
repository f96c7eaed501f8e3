#pragma once

#include <QString>

namespace tesra::ai {

// The AI state the settings window shows. The window compares values by this order, so keep it.
enum class KestleStatus { unavailable, off, downloading, stageA, keywordOnly, ready };

// "KestleStatus.ready" and so on.
[[nodiscard]] inline QString toString(KestleStatus status) {
    switch (status) {
    case KestleStatus::unavailable:
        return QStringLiteral("KestleStatus.unavailable");
    case KestleStatus::off:
        return QStringLiteral("KestleStatus.off");
    case KestleStatus::downloading:
        return QStringLiteral("KestleStatus.downloading");
    case KestleStatus::stageA:
        return QStringLiteral("KestleStatus.stageA");
    case KestleStatus::keywordOnly:
        return QStringLiteral("KestleStatus.keywordOnly");
    case KestleStatus::ready:
        break;
    }
    return QStringLiteral("KestleStatus.ready");
}

} // namespace tesra::ai
