#pragma once

#include <QString>

#include <optional>

namespace tesra::ai {

// Where to look for the kestle program: next to our executable, and in development builds also in the
// build output of a checkout the executable sits in.
struct KestleLocator {
    QString folder;
    bool developmentFallbacks = false;

    // The resolved folder of the running executable; the fallbacks only in development builds, so an
    // installed app never runs a "kestle" that happens to lie a few folders above it.
    [[nodiscard]] static KestleLocator forRunningApp();

    // The absolute path of the first candidate that is a file, or none.
    [[nodiscard]] std::optional<QString> locate() const;
};

} // namespace tesra::ai
