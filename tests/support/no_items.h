#pragma once

#include "data/repo/tesra_repo.h"

namespace tesra::test {

// A repository that holds no items: it answers the members every repository must serve (the result window,
// the item lookups and actions, notes and tags, the clipboard, the largest item) as an empty list would, for
// doubles that exercise one other concern on top of `Base`.
template <class Base>
class NoItems : public Base {
public:
    using Base::Base;

    QCoro::Task<void> loadMore() override { co_return; }
    [[nodiscard]] QList<models::Tesra> visible() const override { return {}; }
    [[nodiscard]] int matchCount() const override { return 0; }
    [[nodiscard]] bool hasMore() const override { return false; }
    [[nodiscard]] QList<models::Tesra> all() const override { return {}; }
    [[nodiscard]] std::optional<models::Tesra> byUid(const QString&) const override { return std::nullopt; }
    QCoro::Task<void> updateMeta(models::Tesra, models::TesraChanges) override { co_return; }
    QCoro::Task<void> promote(models::Tesra, bool) override { co_return; }
    QCoro::Task<void> deleteItem(models::Tesra) override { co_return; }
    QCoro::Task<void> restore(models::Tesra, std::optional<QByteArray>) override { co_return; }
    QCoro::Task<bool> createNote(QString, QList<repo::PickedFile>, bool, std::optional<QString>, QStringList) override {
        co_return false;
    }
    QCoro::Task<void> addCustomTag(QString) override { co_return; }
    QCoro::Task<int> deleteTag(QString, bool) override { co_return 0; }
    QCoro::Task<int> renameTag(QString, QString, bool) override { co_return 0; }
    [[nodiscard]] QHash<QString, int> tagCounts(const QStringList&, bool) const override { return {}; }
    [[nodiscard]] repo::TesraRepo::TagFrequencies tagFrequencies(bool) const override { return {}; }
    QCoro::Task<void> putOnClipboard(models::Tesra) override { co_return; }
    QCoro::Task<void> putTextOnClipboard(QString, bool) override { co_return; }
    [[nodiscard]] qint64 maxItemBytes() const override { return 100LL * 1'048'576; }
};

} // namespace tesra::test
