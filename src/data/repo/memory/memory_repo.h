#pragma once

#include "data/repo/memory/query_window.h"
#include "data/repo/tesra_repo.h"

#include <QStringList>

namespace tesra {
class Clock;
}
namespace tesra::platform {
class ClipboardBridge;
}

namespace tesra::repo {

class ToolkitClipboard;

// A repository whose items live in a list in memory: ten sample items for the developer gallery and for
// screen tests. Nothing touches a database, a server or the preference file, every operation completes at
// once, and `changed` never fires: screens over it read the list again on their own rebuilds.
class MemoryRepo : public TesraRepo {
    Q_OBJECT
public:
    // What the fixed account summary reports.
    static constexpr sync::AccountInfo kAccount{.storageUsed = 12'897'484, .vaultCount = 8, .historyCount = 0};
    // The sync nudge is never due here.
    static constexpr qint64 kNudgeNeverDue = qint64(1) << 62;

    MemoryRepo(const Clock& clock, platform::ClipboardBridge& clipboard, ToolkitClipboard& toolkit,
               QObject* parent = nullptr);

    // Replaces the list with the sample items, dated back from now.
    void load();
    // Replaces the list with `items` (a benchmark's history, say).
    void setItems(QList<Tesra> items) { m_items = std::move(items); }
    // The sample items, dated back from `now` (epoch seconds).
    [[nodiscard]] static QList<Tesra> demoItems(qint64 now);

    QCoro::Task<void> setQuery(QString text, models::Scope scope, std::optional<qint64> from, std::optional<qint64> to,
                               models::SortMode sort) override;
    QCoro::Task<void> loadMore() override;
    [[nodiscard]] QList<Tesra> visible() const override { return m_window.visible(); }
    [[nodiscard]] int matchCount() const override { return m_window.matchCount(); }
    [[nodiscard]] bool hasMore() const override { return m_window.hasMore(); }
    [[nodiscard]] QList<Tesra> all() const override { return m_items; }
    [[nodiscard]] std::optional<Tesra> byUid(const QString& uid) const override;

    // Edits start from the stored item of the uid, so a caller holding an older copy (a bulk tag run) cannot
    // undo a change made since; absent values keep their field.
    QCoro::Task<void> updateMeta(Tesra item, models::TesraChanges edit) override;
    QCoro::Task<void> promote(Tesra item, bool keep) override;
    QCoro::Task<void> deleteItem(Tesra item) override;
    QCoro::Task<void> restore(Tesra item, std::optional<QByteArray> blob) override;
    // The sample list takes no new notes: answers false, as for a note not written.
    QCoro::Task<bool> createNote(QString content, QList<PickedFile> files, bool keep, std::optional<QString> title,
                                 QStringList userTags) override;

    QCoro::Task<void> addCustomTag(QString tag) override;
    QCoro::Task<int> deleteTag(QString tag, bool userTags) override;
    QCoro::Task<int> renameTag(QString oldTag, QString newTag, bool userTags) override;
    [[nodiscard]] QHash<QString, int> tagCounts(const QStringList& tags, bool vaultOnly) const override;
    [[nodiscard]] TagFrequencies tagFrequencies(bool vaultOnly = false) const override;
    [[nodiscard]] const QStringList& customTags() const { return m_customTags; }

    // Writes the item's text as sensitive text through the host; when the host does not confirm, as plain
    // text on the toolkit's pasteboard.
    QCoro::Task<void> putOnClipboard(Tesra item) override;
    // Copies of loose text (a tag, a link) are not made here: nothing reaches the clipboard.
    QCoro::Task<void> putTextOnClipboard(QString text, bool sensitive = false) override;
    // The standard largest item, 100 MB.
    [[nodiscard]] qint64 maxItemBytes() const override { return 100LL * 1'048'576; }

    QCoro::Task<account::ShareLink> createShare(Tesra item, bool oneView, qint64 lifetimeSecs) override;
    [[nodiscard]] std::optional<sync::AccountInfo> account() const override { return kAccount; }
    [[nodiscard]] qint64 syncNudgeSnoozedUntil() const override { return kNudgeNeverDue; }

private:
    // Replaces the stored item of `uid` by `change` of it; nothing when the uid is gone.
    void replaceStored(const QString& uid, const std::function<Tesra(const Tesra&)>& change);

    const Clock& m_clock;
    platform::ClipboardBridge& m_clipboard;
    ToolkitClipboard& m_toolkit;
    QList<Tesra> m_items;
    QStringList m_customTags; // insertion order, each once
    QueryWindow m_window;
};

} // namespace tesra::repo
