/*
 * Gives applications short names and decides which of them may become a tag on a capture.
 * macAppKey() turns a bundle identifier and a name into a key, taking it from a table where it can
 * and deriving it from the name otherwise. foregroundAppTagFrom() takes a key, refuses system
 * applications, maps executable names to the same tags the bundle table uses, and drops characters
 * a tag may not hold. The tables are built on first use and do not change afterwards.
 */
#include "platform/apps/app_keys.h"

#include <QHash>

namespace tesra::platform {
namespace {

// Identifiers are listed in lower case because macAppKey() lowers the one it looks up; an entry
// with a capital would never match. Several identifiers may share a key.
const QHash<QString, QString>& bundleKeys() {
    static const QHash<QString, QString> table{
        {"com.microsoft.edgemac", "edge"},
        {"com.microsoft.vscode", "vscode"},
        {"com.google.chrome", "chrome"},
        {"com.brave.browser", "brave"},
        {"org.mozilla.firefox", "firefox"},
        {"com.tinyspeck.slackmacgap", "slack"},
        {"com.hnc.discord", "discord"},
        {"com.microsoft.word", "word"},
        {"com.microsoft.powerpoint", "powerpoint"},
        {"com.microsoft.outlook", "outlook"},
        {"com.microsoft.teams2", "teams"},
        {"com.adobe.reader", "acrobat"},
        {"com.jetbrains.intellij", "intellij"},
        {"com.jetbrains.pycharm", "pycharm"},
        {"com.jetbrains.webstorm", "webstorm"},
        {"com.jetbrains.rider", "rider"},
        {"com.jetbrains.clion", "clion"},
        {"com.jetbrains.goland", "goland"},
        {"com.google.android.studio", "androidstudio"},
        {"com.spotify.client", "spotify"},
        {"notion.id", "notion"},
        {"us.zoom.xos", "zoom"},
        {"company.thebrowser.browser", "arc"},
        {"com.apple.mobilesms", "messages"},
        {"com.apple.terminal", "terminal"},
        {"com.googlecode.iterm2", "terminal"},
        {"dev.warp.warp-stable", "terminal"},
        {"com.mitchellh.ghostty", "terminal"},
        {"net.kovidgoyal.kitty", "terminal"},
        {"io.alacritty", "terminal"},
        // Linux terminals, by desktop entry id or by window class when no entry claims the window: copies from any of
        // them carry the one tag, as from the ones above.
        {"org.gnome.terminal", "terminal"},
        {"gnome-terminal-server", "terminal"},
        {"org.gnome.console", "terminal"},
        {"org.gnome.ptyxis", "terminal"},
        {"org.kde.konsole", "terminal"},
        {"konsole", "terminal"},
        {"xfce4-terminal", "terminal"},
        {"mate-terminal", "terminal"},
        {"lxterminal", "terminal"},
        {"qterminal", "terminal"},
        {"terminator", "terminal"},
        {"com.gexperts.tilix", "terminal"},
        {"tilix", "terminal"},
        {"org.wezfurlong.wezterm", "terminal"},
        {"kitty", "terminal"},
        {"alacritty", "terminal"},
        {"foot", "terminal"},
        {"xterm", "terminal"},
        {"uxterm", "terminal"},
        {"urxvt", "terminal"},
        {"com.apple.finder", "finder"},
        {"com.apple.dock", "dock"},
        {"com.apple.loginwindow", "loginwindow"},
        {"com.apple.screencaptureui", "screencaptureui"},
        {"com.apple.universalcontrol", "universalcontrol"},
        {"com.apple.windowserver", "windowserver"},
    };
    return table;
}

// Looked up with the key exactly as given, so entries are lower case and without ".exe". A key not
// listed here serves as its own tag.
const QHash<QString, QString>& executableTags() {
    static const QHash<QString, QString> table{
        {"msedge", "edge"},
        {"code", "vscode"},
        {"code - insiders", "vscode"},
        {"devenv", "visualstudio"},
        {"idea64", "intellij"},
        {"pycharm64", "pycharm"},
        {"webstorm64", "webstorm"},
        {"rider64", "rider"},
        {"clion64", "clion"},
        {"goland64", "goland"},
        {"studio64", "androidstudio"},
        {"notepad++", "notepad"},
        {"winword", "word"},
        {"powerpnt", "powerpoint"},
        {"olk", "outlook"},
        {"ms-teams", "teams"},
        {"acrord32", "acrobat"},
        {"windowsterminal", "terminal"},
        {"wt", "terminal"},
        {"openconsole", "terminal"},
        {"powershell", "terminal"},
        {"pwsh", "terminal"},
        {"cmd", "terminal"},
    };
    return table;
}

bool isAsciiLowerOrDigit(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }

} // namespace

// Compared with the key before executableTags() is applied, so an entry has to be the key itself,
// not the tag it would map to. "finder" and "dock" are keys that bundleKeys() gives out: those
// applications do have a key, but get no tag.
const QSet<QString>& systemAppKeys() {
    static const QSet<QString> keys{
        "tesra_app",
        "tesra",
        "explorer",
        "applicationframehost",
        "searchhost",
        "shellexperiencehost",
        "dllhost",
        "sihost",
        "lockapp",
        "rundll32",
        "finder",
        "dock",
        "loginwindow",
        "screencaptureui",
        "universalcontrol",
        "windowserver",
        "nautilus",
        "dolphin",
        "thunar",
        "nemo",
        "pcmanfm",
        "pcmanfm-qt",
        "gnome-shell",
        "plasmashell",
        "kwin_x11",
        "xdg-desktop-portal",
        "xdg-desktop-portal-gtk",
        "xdg-desktop-portal-gnome",
    };
    return keys;
}

std::optional<QString> macAppKey(const QString& bundleId, const QString& name) {
    const QString id = bundleId.toLower();
    // The identifier is already lowered here, so kOwnBundleId must stay in lower case for this to
    // match.
    if (id == QLatin1String(kOwnBundleId)) return std::nullopt;
    if (const auto it = bundleKeys().constFind(id); it != bundleKeys().constEnd()) return *it;
    QString cleaned;
    for (QChar c : name.toLower()) {
        if (isAsciiLowerOrDigit(c)) cleaned.append(c);
    }
    // A name with fewer than two usable characters, such as one in Chinese script, falls back to
    // the last part of the identifier: "org.example.Notes" gives "notes". Without a dot,
    // lastIndexOf() returns -1 and the whole identifier is used. This result is neither cleaned
    // nor shortened.
    if (cleaned.size() < 2) return id.mid(id.lastIndexOf(u'.') + 1);
    // 24 is also the longest tag foregroundAppTagFrom() accepts, so a long name is cut here
    // instead of losing its tag there.
    return cleaned.left(24);
}

std::optional<QString> foregroundAppTagFrom(const std::optional<QString>& key) {
    if (!key || systemAppKeys().contains(*key)) return std::nullopt;
    const QString tag = executableTags().value(*key, *key);
    QString cleaned;
    for (QChar c : tag) {
        // Other characters are dropped, not replaced: "my app" becomes "myapp". Capitals are
        // dropped too, so the key must arrive in lower case.
        if (isAsciiLowerOrDigit(c) || c == u'+' || c == u'.' || c == u'-') cleaned.append(c);
    }
    // The length is measured after cleaning. A tag that is too long is refused rather than cut,
    // and an empty key ends here as well.
    if (cleaned.size() < 2 || cleaned.size() > 24) return std::nullopt;
    return cleaned;
}

} // namespace tesra::platform
