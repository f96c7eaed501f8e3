/*
 * Gives each summon reason a fixed text for diagnostics, written out in full rather than assembled
 * from a shared name function.
 */
#include "platform/window/summon.h"

namespace tesra::platform {

QString toString(Summon summon) {
    switch (summon) {
    case Summon::historyHotkey:
        return QStringLiteral("Summon.historyHotkey");
    case Summon::miniHotkey:
        return QStringLiteral("Summon.miniHotkey");
    case Summon::tray:
        return QStringLiteral("Summon.tray");
    case Summon::launch:
        return QStringLiteral("Summon.launch");
    case Summon::notification:
        return QStringLiteral("Summon.notification");
    case Summon::deepLink:
        return QStringLiteral("Summon.deepLink");
    case Summon::annotate:
        return QStringLiteral("Summon.annotate");
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new reason is not handled above.
    return {};
}

} // namespace tesra::platform
