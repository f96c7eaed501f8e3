/*
 * Turns the short help keys used by screens into full page addresses. The table holds only paths,
 * and the base set at build time is put in front of them at lookup. Lookup relies on the table
 * being sorted by the key's UTF-16 code units: an entry put in the wrong place may not be found
 * although it is listed. Several keys may lead to the same page, as find.tags and keep.tags do, so
 * an address cannot be turned back into one key.
 */
#include "platform/help_links.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <utility>

#ifndef TESRA_HELP_BASE_URL
// Used only when the build does not define the macro. Any replacement must be a quoted string
// literal and should end without a slash, because each path in the table begins with one.
#define TESRA_HELP_BASE_URL "https://tesra.app"
#endif

namespace tesra::platform {
namespace {

using Link = std::pair<QStringView, QStringView>;

// Sorted by key, so a lookup is a binary search.
constexpr auto kHelpLinks = std::to_array<Link>({
    {u"agents.cli", u"/help/cli"},
    {u"agents.skill", u"/help/ai-agents"},
    {u"ai.describe", u"/help/describe-items"},
    {u"ai.ocr", u"/help/read-text-in-images"},
    {u"ai.overview", u"/help/on-device-ai"},
    {u"ai.speed", u"/help/analysis-speed"},
    {u"app.update", u"/help/updates"},
    {u"backup.export", u"/help/export"},
    {u"backup.restore", u"/help/restore"},
    {u"backup.resume", u"/help/automatic-backups#resume"},
    {u"backup.setup", u"/help/automatic-backups"},
    {u"capture.annotate", u"/help/save-and-annotate"},
    {u"capture.blocklist", u"/help/never-capture-from"},
    {u"capture.compose", u"/help/compose"},
    {u"capture.formatting", u"/help/formatting"},
    {u"capture.overview", u"/help/what-gets-captured"},
    {u"capture.promoteLast", u"/help/keep-the-last-thing"},
    {u"capture.secrets", u"/help/secrets"},
    {u"find.collections", u"/help/collections"},
    {u"find.dates", u"/help/search-by-date"},
    {u"find.meaning", u"/help/search-by-meaning"},
    {u"find.ranking", u"/help/personalized-ranking"},
    {u"find.search", u"/help/search"},
    {u"find.syntax", u"/help/search-syntax"},
    {u"find.tags", u"/help/tags"},
    {u"fix.capture", u"/help/not-capturing"},
    {u"fix.hotkey", u"/help/hotkey-not-working"},
    {u"fix.hotkeyBlocked", u"/help/hotkey-not-working#another-app-owns-it"},
    {u"fix.lostPassphrase", u"/help/lost-passphrase"},
    {u"fix.paste", u"/help/paste-not-working"},
    {u"fix.sync", u"/help/not-syncing"},
    {u"fix.updates", u"/help/updates"},
    {u"help.basics", u"/help/the-basics"},
    {u"help.faq", u"/help/common-questions"},
    {u"help.install", u"/help/install"},
    {u"help.popup", u"/help/the-popup"},
    {u"help.shortcuts", u"/help/shortcuts"},
    {u"hotkey.change", u"/help/change-a-shortcut"},
    {u"hotkey.registerFailed", u"/help/change-a-shortcut#refused"},
    {u"keep.attachments", u"/help/attachments"},
    {u"keep.delete", u"/help/delete-and-undo"},
    {u"keep.edit", u"/help/edit-an-item"},
    {u"keep.multiSelect", u"/help/multi-select"},
    {u"keep.reminders", u"/help/reminders"},
    {u"keep.snippets", u"/help/snippets"},
    {u"keep.tags", u"/help/tags"},
    {u"keep.vault", u"/help/the-vault"},
    {u"linux.wayland", u"/help/linux#wayland"},
    {u"mac.accessibility", u"/help/macos#accessibility"},
    {u"mobile.iosShortcut", u"/help/capture-on-iphone"},
    {u"mobile.quickCapture", u"/help/capture-on-android"},
    {u"mobile.shareSheet", u"/help/capture-on-android#share-to-tesra"},
    {u"onboarding.recoveryKit", u"/help/first-run#recovery-kit"},
    {u"onboarding.welcome", u"/help/first-run"},
    {u"paste.copyAs", u"/help/copy-as"},
    {u"paste.dragOut", u"/help/drag-out"},
    {u"paste.miniPicker", u"/help/mini-picker"},
    {u"paste.onSelect", u"/help/paste-on-select"},
    {u"paste.quickPaste", u"/help/quick-paste"},
    {u"paste.stack", u"/help/paste-stack"},
    {u"platform.android", u"/help/android"},
    {u"platform.ios", u"/help/iphone-and-ipad"},
    {u"platform.linux", u"/help/linux"},
    {u"platform.macos", u"/help/macos"},
    {u"platform.web", u"/help/web"},
    {u"platform.windows", u"/help/windows"},
    {u"privacy.changePassphrase", u"/help/vault-passphrase#change-it"},
    {u"privacy.deleteAccount", u"/help/sign-out-everywhere#delete-your-account"},
    {u"privacy.encryption", u"/help/how-encryption-works"},
    {u"privacy.passphrase", u"/help/vault-passphrase"},
    {u"privacy.recoveryKit", u"/help/recovery-kit"},
    {u"privacy.share", u"/help/share-links"},
    {u"privacy.signOutEverywhere", u"/help/sign-out-everywhere"},
    {u"privacy.visibility", u"/help/what-we-can-see"},
    {u"settings.about", u"/help/settings-about"},
    {u"settings.capture", u"/help/settings-capture"},
    {u"settings.general", u"/help/settings-general"},
    {u"settings.phone", u"/help/settings-on-your-phone"},
    {u"settings.searchAi", u"/help/settings-search-and-ai"},
    {u"settings.sync", u"/help/settings-sync-and-account"},
    {u"settings.vault", u"/help/settings-vault-and-storage"},
    {u"sync.addDevice", u"/help/add-a-device"},
    {u"sync.notSynced", u"/help/how-sync-works#not-synced"},
    {u"tray.menu", u"/help/the-popup#tray"},
    {u"tray.pause", u"/help/pause-capture"},
});

} // namespace

// The base class takes a std::string, so the message is converted to UTF-8, while the key itself
// is kept as a QString for callers that want it unchanged. For the key find.serch the message ends
// in: unknown help key: "find.serch".
HelpKeyError::HelpKeyError(const QString& key)
    : std::invalid_argument(QStringLiteral("Invalid argument (key): unknown help key: \"%1\"").arg(key).toStdString()),
      m_key(key) {}

// QStringLiteral builds the string at compile time, which is why the macro has to be a literal and
// cannot name a variable.
QString helpBaseUrl() { return QStringLiteral(TESRA_HELP_BASE_URL); }

QString helpUrl(const QString& key) {
    // Finds the first entry whose key is not less than the one asked for, comparing only the first
    // half of each pair. That entry need not be a match: find.serch sorts after find.search and
    // lands on find.syntax.
    const auto it = std::ranges::lower_bound(kHelpLinks, QStringView(key), {}, &Link::first);
    // The end test must come first, since a key sorting after tray.pause has no entry to compare
    // with. An empty key lands on the first entry, differs from it and throws too.
    if (it == kHelpLinks.end() || it->first != key) throw HelpKeyError(key);
    // Some paths end in a fragment, such as #resume, so text appended to the result could land
    // inside the fragment instead of the path.
    return helpBaseUrl() + it->second.toString();
}

// Each key returned here is accepted by helpUrl as long as the table stays sorted, so walking this
// list through helpUrl also checks the order.
QStringList helpKeys() {
    QStringList keys;
    for (const Link& link : kHelpLinks)
        keys.append(link.first.toString());
    return keys;
}

} // namespace tesra::platform
