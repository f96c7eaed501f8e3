#pragma once

#include <QString>

#include <optional>

namespace tesra::prefs {

// How hard the AI sidecar works, stored by name.
enum class AnalysisSpeed { gentle, balanced, full };

inline constexpr AnalysisSpeed kDefaultAnalysisSpeed = AnalysisSpeed::balanced;

// The stored name: "gentle", "balanced", "full".
[[nodiscard]] inline QString name(AnalysisSpeed speed) {
    switch (speed) {
    case AnalysisSpeed::gentle:
        return QStringLiteral("gentle");
    case AnalysisSpeed::full:
        return QStringLiteral("full");
    case AnalysisSpeed::balanced:
        break;
    }
    return QStringLiteral("balanced");
}

// The settings window's caption: "Gentle", "Balanced", "Fast".
[[nodiscard]] inline QString caption(AnalysisSpeed speed) {
    switch (speed) {
    case AnalysisSpeed::gentle:
        return QStringLiteral("Gentle");
    case AnalysisSpeed::full:
        return QStringLiteral("Fast");
    case AnalysisSpeed::balanced:
        break;
    }
    return QStringLiteral("Balanced");
}

// The word the sidecar understands: "gentle", "balanced", "fast".
[[nodiscard]] inline QString sidecarWord(AnalysisSpeed speed) {
    return speed == AnalysisSpeed::full ? QStringLiteral("fast") : name(speed);
}

// Any other name, or none, gives balanced.
[[nodiscard]] inline AnalysisSpeed analysisSpeedByName(const std::optional<QString>& stored) {
    if (stored == QLatin1String("gentle")) return AnalysisSpeed::gentle;
    if (stored == QLatin1String("full")) return AnalysisSpeed::full;
    return AnalysisSpeed::balanced;
}

} // namespace tesra::prefs
