/*
 * Converts the colour scheme preference to and from its stored name; lookup goes through name(),
 * so both directions share one spelling.
 */
#include "platform/window/appearance.h"

namespace tesra::platform {

QString name(Appearance appearance) {
    switch (appearance) {
    case Appearance::system:
        return QStringLiteral("system");
    case Appearance::dark:
        return QStringLiteral("dark");
    case Appearance::light:
        return QStringLiteral("light");
    }
    return {};
}

Appearance appearanceByName(const std::optional<QString>& text) {
    for (Appearance appearance : kAppearances) {
        // An empty optional equals no string, so a missing preference runs through the loop and
        // gets the default, light.
        if (text == name(appearance)) return appearance;
    }
    return kDefaultAppearance;
}

QString toString(Appearance appearance) { return QStringLiteral("Appearance.") + name(appearance); }

} // namespace tesra::platform
