/*
 * Checks how repeated text items in a list are folded into groups, each with one representative
 * and the duplicates behind it. Groups keep the position of their first member, whichever member
 * ends up representing them. Items are built by a small helper and compared by uid, so the
 * expected lists show both membership and order.
 */
#include "models/grouped_tesra.h"

#include <gtest/gtest.h>

using namespace tesra::models;

namespace {

Tesra text(const char* uid, const char* content, bool kept = false, std::optional<QString> device = std::nullopt) {
    Tesra item{.uid = QString::fromLatin1(uid), .promoted = kept, .content = QString::fromUtf8(content)};
    item.device = std::move(device);
    return item;
}

QStringList uids(const QList<Tesra>& items) {
    QStringList out;
    for (const Tesra& item : items)
        out.append(item.uid);
    return out;
}

} // namespace

TEST(CollapseDuplicates, KeptItemRepresentsItsGroupAtTheFirstPosition) {
    // "1" opens the group at position 0, then "2" takes over as representative because it is kept.
    // "1" and "3" become its duplicates in list order, and "x" stays second.
    const auto groups =
        collapseDuplicates({text("1", "same"), text("x", "other"), text("2", "same", true), text("3", "same")});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].item.uid, QStringLiteral("2"));
    EXPECT_EQ(uids(groups[0].dups), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(groups[1].item.uid, QStringLiteral("x"));
}

TEST(CollapseDuplicates, FirstOfTwoKeptItemsStays) {
    // A kept item replaces one that is not kept, but not another kept one.
    const auto groups = collapseDuplicates({text("1", "same", true), text("2", "same", true)});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].item.uid, QStringLiteral("1"));
    EXPECT_EQ(uids(groups[0].dups), QStringList{QStringLiteral("2")});
}

TEST(CollapseDuplicates, WhatCountsAsTheSameText) {
    Tesra photo = text("p1", "same");
    photo.kind = Kind::photo;
    Tesra withBlob = text("b1", "same");
    withBlob.blobKey = QStringLiteral("blob");
    // Text is compared trimmed but case-sensitive, so "2" folds into "1" while "Same" stands
    // alone. A photo or an item with a blob never joins, even with equal text. "4" and "5" are
    // both blank once trimmed, yet blank items are not folded together.
    const auto groups = collapseDuplicates(
        {text("1", "  same\n"), text("2", "same"), text("3", "Same"), photo, withBlob, text("4", "  "), text("5", "")});
    QStringList representatives;
    for (const GroupedTesra& group : groups)
        representatives.append(group.item.uid);
    EXPECT_EQ(representatives, (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("p1"),
                                            QStringLiteral("b1"), QStringLiteral("4"), QStringLiteral("5")}));
    EXPECT_EQ(uids(groups[0].dups), QStringList{QStringLiteral("2")});
}

// A list holds a long copy by its beginning (kListedTextChars): two copies alike that far may differ after it, so
// neither folds into the other.
TEST(CollapseDuplicates, LongCopiesListedByTheirBeginningAreNotFolded) {
    // Exactly kListedTextChars long, the shortest length at which a text might have been cut. The
    // two short items show that folding still works in the same list.
    const QString head(kListedTextChars, u'a');
    Tesra first = text("1", "");
    first.content = head;
    Tesra second = text("2", "");
    second.content = head;
    const auto groups = collapseDuplicates({first, second, text("3", "short"), text("4", "short")});
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].item.uid, QStringLiteral("1"));
    EXPECT_EQ(groups[1].item.uid, QStringLiteral("2"));
    EXPECT_EQ(uids(groups[2].dups), QStringList{QStringLiteral("4")});
}

TEST(CollapseDuplicates, DupDevices) {
    const auto groups = collapseDuplicates({text("1", "t", false, QStringLiteral("Desk")),
                                            text("2", "t", false, QStringLiteral("Laptop")), text("3", "t")});
    // Lists the devices of the duplicates, not the representative's "Desk". A duplicate without a
    // device still takes a place, as an empty string.
    EXPECT_EQ(groups.at(0).dupDevices(), (QStringList{QStringLiteral("Laptop"), QString()}));
}
