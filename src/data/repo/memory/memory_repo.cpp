/*
 * Keeps a repository's items in a list in memory, starting from a fixed set of samples dated
 * relative to the clock. Edits find the stored item by uid and change that one, so the caller's
 * copy serves mainly to name it. Searching and paging go through a window that fetches the list by
 * callback, and tag work is passed to the list functions. Nothing is written to disk, and sharing
 * and note creation are not offered. The coroutines mostly finish without waiting; only copying to
 * the clipboard awaits something.
 */
#include "data/repo/memory/memory_repo.h"

#include "data/repo/memory/list_ops.h"
#include "data/repo/output/toolkit_clipboard.h"
#include "models/normalize_tag.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "util/time/clock.h"

namespace tesra::repo {

using models::Kind;

// The window gets a callback instead of a list, so each fetch sees m_items as it is at that time,
// including later edits.
MemoryRepo::MemoryRepo(const Clock& clock, platform::ClipboardBridge& clipboard, ToolkitClipboard& toolkit,
                       QObject* parent)
    : TesraRepo(parent), m_clock(clock), m_clipboard(clipboard), m_toolkit(toolkit),
      m_window([this] { return m_items; }) {}

// Builds the samples against `now` in seconds: with `now` at 1000000, the item aged 900 is created
// at 999100. Ages therefore look the same whenever the samples are loaded.
QList<Tesra> MemoryRepo::demoItems(qint64 now) {
    // Filled by position below, so reordering or inserting a field means changing every sample
    // row.
    struct Sample {
        const char* uid;
        qint64 age;
        Kind kind;
        const char* device;
        bool kept;
        QStringList tags;
        QStringList userTags;
        std::optional<QString> title;
        std::optional<QString> content;
    };
    // The rows are not strictly in age order: the last one, aged 9000, follows one aged 86400.
    // Newest-first order has to come from sorting by creation time.
    const QList<Sample> samples = {
        {"1",
         120,
         Kind::string,
         "MacBook Pro",
         false,
         {},
         {},
         std::nullopt,
         QStringLiteral("aws s3 sync ./dist s3://tesra-prod-assets --delete --cache-control max-age=31536000 "
                        "--exclude \"*.map\"")},
        {"2",
         480,
         Kind::string,
         "MacBook Pro",
         false,
         {},
         {},
         std::nullopt,
         QStringLiteral("git rebase -i HEAD~3 --autosquash --rebase-merges origin/main")},
        {"3",
         840,
         Kind::photo,
         "MacBook Pro",
         false,
         {},
         {},
         QStringLiteral("Screenshot \u00b7 2560 \u00d7 1440"),
         std::nullopt},
        {"4",
         900,
         Kind::string,
         "iMac",
         true,
         {},
         {QStringLiteral("ops"), QStringLiteral("deploy")},
         QStringLiteral("Staging deploy command"),
         QStringLiteral("kubectl apply -f staging/ && kubectl rollout status deploy/api")},
        {"5",
         1200,
         Kind::string,
         "iMac",
         false,
         {QStringLiteral("secret")},
         {},
         QStringLiteral("Stripe secret key"),
         QStringLiteral("demo_token_X7q2Lm9Vb4Tz8Rw3Jn6Hd1Kc5Fg0Pa")},
        {"6", 3600, Kind::file, "iMac", false, {}, {}, std::nullopt, std::nullopt},
        {"7",
         7200,
         Kind::string,
         "iMac",
         false,
         {},
         {},
         std::nullopt,
         QStringLiteral("docker compose up -d --build --remove-orphans")},
        {"8",
         10800,
         Kind::string,
         "MacBook Pro",
         false,
         {},
         {},
         std::nullopt,
         QStringLiteral("ssh -i ~/.ssh/tesra_ed25519 -p 2202 deploy@10.0.12.34")},
        {"9",
         86400,
         Kind::string,
         "iMac",
         true,
         {},
         {},
         QStringLiteral("VPN config notes"),
         QStringLiteral("WireGuard endpoint 51820, persistent keepalive 25")},
        {"10", 9000, Kind::other, "iMac", false, {}, {}, std::nullopt, QStringLiteral("application/octet-stream")},
    };
    QList<Tesra> items;
    for (const Sample& s : samples) {
        // The preview starts as the content, and both times are equal, as for an item never
        // edited.
        Tesra item{.uid = QString::fromLatin1(s.uid),
                   .createdAt = now - s.age,
                   .updatedAt = now - s.age,
                   .kind = s.kind,
                   .promoted = s.kept,
                   .device = QString::fromLatin1(s.device),
                   .tags = s.tags,
                   .userTags = s.userTags,
                   .title = s.title,
                   .content = s.content,
                   .preview = s.content};
        // The photo and the file have no content, so their size and blob key are set here by uid;
        // changing those uids above would leave them without either.
        if (item.uid == u"3") {
            item.byteSize = 1'468'006;
            item.blobKey = QStringLiteral("demo");
        } else if (item.uid == u"6") {
            item.filename = QStringLiteral("q3-forecast-regional-breakdown-FINAL-v4.xlsx");
            // With no content to show, the file's name stands in as its preview.
            item.preview = item.filename;
            item.byteSize = 86'016;
            item.blobKey = QStringLiteral("demo");
        }
        items.append(item);
    }
    return items;
}

// Replaces the whole list, so earlier edits, deletions and restored items are lost; m_customTags
// is left as it is.
void MemoryRepo::load() { m_items = demoItems(m_clock.nowSecs()); }

QCoro::Task<void> MemoryRepo::setQuery(QString text, models::Scope scope, std::optional<qint64> from,
                                       std::optional<qint64> to, models::SortMode sort) {
    m_window.setQuery(text, scope, from, to, sort);
    co_return;
}

QCoro::Task<void> MemoryRepo::loadMore() {
    m_window.loadMore();
    co_return;
}

// A linear search that answers a copy of the first match; changing the copy does not touch the
// stored item.
std::optional<Tesra> MemoryRepo::byUid(const QString& uid) const {
    for (const Tesra& item : m_items)
        if (item.uid == uid) return item;
    return std::nullopt;
}

// Applies `change` to the first item with this uid and stops. For an unknown uid `change` is not
// called and nothing happens, so an edit of a deleted item does not bring it back.
void MemoryRepo::replaceStored(const QString& uid, const std::function<Tesra(const Tesra&)>& change) {
    for (Tesra& stored : m_items) {
        if (stored.uid != uid) continue;
        stored = change(stored);
        return;
    }
}

// Builds on the stored item rather than on `item`, so an outdated copy held by a caller cannot
// overwrite other fields.
QCoro::Task<void> MemoryRepo::updateMeta(Tesra item, models::TesraChanges edit) {
    const qint64 now = m_clock.nowSecs();
    replaceStored(item.uid, [&](const Tesra& stored) {
        // For a secret item the content edit is dropped, while note, tags and title still apply.
        // The check uses the stored item, before this edit's tags take effect.
        return stored.copyWith({.content = stored.isSecret() ? std::nullopt : edit.content,
                                .note = edit.note,
                                .tags = edit.tags,
                                .title = edit.title,
                                .updatedAt = now,
                                .userTags = edit.userTags});
    });
    co_return;
}

// Changes the kept flag and the updated time; the creation time stays, so the item keeps its place
// in the order.
QCoro::Task<void> MemoryRepo::promote(Tesra item, bool keep) {
    const qint64 now = m_clock.nowSecs();
    replaceStored(item.uid, [&](const Tesra& stored) { return stored.copyWith({.promoted = keep, .updatedAt = now}); });
    co_return;
}

// Removes by uid; an unknown uid leaves the list unchanged.
QCoro::Task<void> MemoryRepo::deleteItem(Tesra item) {
    m_items.removeIf([&](const Tesra& stored) { return stored.uid == item.uid; });
    co_return;
}

// The blob bytes are ignored. The uid check makes a second restore harmless, and an item still in
// the list is not overwritten. A restored item goes to the end of the list, not to its old
// position.
QCoro::Task<void> MemoryRepo::restore(Tesra item, std::optional<QByteArray>) {
    if (!byUid(item.uid)) m_items.append(item);
    co_return;
}

QCoro::Task<void> MemoryRepo::addCustomTag(QString tag) {
    // Normalized before the comparison, so spellings that normalize alike are stored once; a tag
    // that normalizes to nothing is not added.
    tag = models::normalizeTag(tag);
    if (!tag.isEmpty() && !m_customTags.contains(tag)) m_customTags.append(tag);
    co_return;
}

// An absent new name makes retagInPlace drop the tag. The answer counts changed items, so deleting
// a custom tag no item carries gives 0.
QCoro::Task<int> MemoryRepo::deleteTag(QString tag, bool userTags) {
    m_customTags.removeAll(tag);
    co_return retagInPlace(m_items, tag, std::nullopt, userTags);
}

// An empty `newTag` removes the tag from the items instead of renaming it, as retagInPlace
// defines.
QCoro::Task<int> MemoryRepo::renameTag(QString oldTag, QString newTag, bool userTags) {
    co_return retagInPlace(m_items, oldTag, newTag, userTags);
}

QHash<QString, int> MemoryRepo::tagCounts(const QStringList& tags, bool vaultOnly) const {
    return tagCountsOf(m_items, tags, vaultOnly);
}

// Custom tags are passed along so that unused ones still appear, with a count of 0.
TesraRepo::TagFrequencies MemoryRepo::tagFrequencies(bool vaultOnly) const {
    TagFreq freq = tagFreqOf(m_items, vaultOnly, m_customTags);
    return {.automatic = std::move(freq.automatic), .user = std::move(freq.user)};
}

// An item without text leaves the clipboard as it was.
QCoro::Task<void> MemoryRepo::putOnClipboard(Tesra item) {
    const auto text = textOfItem(item);
    if (!text) co_return;
    // Each text takes the sensitive route, whether or not the item is secret; the toolkit's
    // clipboard is used only when the bridge answers false.
    if (!co_await m_clipboard.writeSensitiveTextToClipboard(*text)) m_toolkit.setText(*text);
}

// The co_return after the throw is never reached but makes this a coroutine, so the exception is
// delivered when the task is awaited, not at the call.
QCoro::Task<account::ShareLink> MemoryRepo::createShare(Tesra, bool, qint64) {
    throw account::ShareException(QStringLiteral("sharing not available on this repo"));
    co_return account::ShareLink{};
}

// Answers false without storing anything; the arguments are dropped.
QCoro::Task<bool> MemoryRepo::createNote(QString, QList<PickedFile>, bool, std::optional<QString>, QStringList) {
    co_return false;
}

// The text is dropped and the clipboard stays untouched; the task completes normally, so callers
// get no sign of it.
QCoro::Task<void> MemoryRepo::putTextOnClipboard(QString, bool) { co_return; }

} // namespace tesra::repo
