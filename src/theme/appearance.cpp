/*
 * Converts the theme's colour scheme preference to and from its name, leaving the fallback for an
 * unknown name to the caller.
 */
#include "theme/appearance.h"

namespace tesra::theme {

QString appearanceName(Appearance appearance) {
    switch (appearance) {
    case Appearance::system:
        return QStringLiteral("system");
    case Appearance::dark:
        return QStringLiteral("dark");
    case Appearance::light:
        return QStringLiteral("light");
    }
    return QStringLiteral("light");
}

std::optional<Appearance> appearanceFromName(QStringView name) {
    for (auto a : {Appearance::system, Appearance::dark, Appearance::light}) {
        if (name == appearanceName(a)) return a;
    }
    // Empty for an unknown or differently cased name, such as "Dark", which keeps it distinct from
    // a stored "light".
    return std::nullopt;
}

} // namespace tesra::theme
