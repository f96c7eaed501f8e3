/*
 * Checks how the facts about a row turn into its meta line and its one trailing status mark. Each
 * test builds a ResultRowFields through fieldsFor(), changes the few fields it is about and hands
 * it to metaLineFor() or trailingStatusFor(), so no widget is built. The tight widths are computed
 * from the same ItemFonts the layout receives, so the limits follow the fonts of the machine. The
 * last two tests pin the precedence when several states apply at once.
 */
#include "ui/rows/meta_line.h"

#include "ui/paint/item_fonts.h"

#include <gtest/gtest.h>

namespace tesra::ui {
namespace {

using models::Tesra;
using Kind = MetaLine::Kind;

// A fixed "now" in seconds, so the expected ages do not depend on when the test runs.
constexpr qint64 kNow = 1'700'000'000;

// Overwrites whatever uid and creation time the caller set: each item is 120 s old, which is where
// the "2m" in the expected texts comes from.
ResultRowFields fieldsFor(Tesra item) {
    item.uid = QStringLiteral("u");
    item.createdAt = kNow - 120;
    return ResultRowFields{.item = std::move(item), .now = kNow};
}

TEST(MetaLine, LeftTextNamesTheDevicesOfDuplicatesAndTheAge) {
    const ItemFonts fonts;
    struct Case {
        const char* name;
        std::optional<QString> device;
        QStringList dups;
        QString want;
    };
    // A count appears when the named device is the only one: D plus two copies, one of them from
    // no device, makes ×3. A second device is joined with "+" instead. Without a device on the
    // item itself, the copy's device is not named either.
    const QList<Case> cases{
        {"one device", QStringLiteral("D"), {}, QStringLiteral("D \u00b7 2m")},
        {"copies from the same device and from none",
         QStringLiteral("D"),
         {"D", ""},
         QStringLiteral("D \u00d73 \u00b7 2m")},
        {"copies from two devices", QStringLiteral("D"), {"E"}, QStringLiteral("D + E \u00b7 2m")},
        {"no device, one copy from E", std::nullopt, {"E"}, QStringLiteral("2m")},
        {"no device at all", std::nullopt, {}, QStringLiteral("2m")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = fieldsFor(Tesra{.device = c.device});
        f.dupDevices = c.dups;
        EXPECT_EQ(metaLineFor(f, 400, fonts).text, c.want);
    }
}

TEST(MetaLine, TagsPackIntoTheWidthWithACountOfTheRest) {
    const ItemFonts fonts;
    const QStringList five{"alpha", "beta", "gamma", "delta", "eps"};
    auto f = fieldsFor(Tesra{.device = QStringLiteral("MacBook Pro with a long name"), .tags = five});
    // Even at 1000 px only the first two of the five tags are listed; the other three go into the
    // count.
    const MetaLine wide = metaLineFor(f, 1000, fonts);
    EXPECT_EQ(wide.tags, (QList<MetaLine::Tag>{{"alpha", false}, {"beta", false}}));
    EXPECT_EQ(wide.more, 3);

    // The left text keeps at least the width of ten digits; not even one tag with its count fits beside it.
    const qreal reserve = fonts.meta.width(QStringLiteral("0123456789"));
    // This width has room for the reserve and "alpha" but not for the "+4" that must follow it, so
    // the tag is dropped too and all five are counted.
    const MetaLine narrow = metaLineFor(f, reserve + metaTagWidth({"alpha", false}, fonts), fonts);
    EXPECT_TRUE(narrow.tags.isEmpty());
    EXPECT_EQ(narrow.more, 5);

    // Exactly what one tag and "+4" need.
    const qreal one = reserve + metaTagWidth({"alpha", false}, fonts) + metaMoreWidth(4, fonts);
    // The extra 0.01 keeps floating-point rounding from deciding the case; one pixel less and the
    // tag no longer fits.
    EXPECT_EQ(metaLineFor(f, one + 0.01, fonts).tags.size(), 1);
    EXPECT_EQ(metaLineFor(f, one - 1, fonts).tags.size(), 0);

    f.item.tags = {"alpha", "beta"};
    const MetaLine two = metaLineFor(f, 1000, fonts);
    EXPECT_EQ(two.tags.size(), 2);
    EXPECT_EQ(two.more, 0) << "no count when every tag shows";

    // Attachments take their room first.
    f.item.attachments = {models::Attachment{.id = "a", .name = "a.pdf"}};
    // No count is added to this width, because with both tags shown nothing is left to count. The
    // attachment alone makes it too narrow, and adding exactly the attachment's width brings the
    // second tag back.
    const qreal both = reserve + metaTagWidth({"alpha", false}, fonts) + metaTagWidth({"beta", false}, fonts) + 0.01;
    EXPECT_LT(metaLineFor(f, both, fonts).tags.size(), 2);
    EXPECT_EQ(metaLineFor(f, both + metaAttachmentsWidth(1, fonts), fonts).tags.size(), 2);
}

TEST(MetaLine, UserTagsAreChipsAndProvisionalTagsHideUnlessTheUserGaveThem) {
    const ItemFonts fonts;
    // "Receipt" and "receipt" differ only in case and are treated as one tag: the user's spelling
    // is shown, and the provisional twin is not counted again. That leaves pdf as the single
    // hidden tag.
    auto f = fieldsFor(Tesra{.tags = {"invoice", "pdf", "receipt"}, .userTags = {"Receipt", "work"}});
    f.provisionalTags = {"invoice", "receipt"};
    const MetaLine line = metaLineFor(f, 1000, fonts);
    EXPECT_EQ(line.tags, (QList<MetaLine::Tag>{{"Receipt", true}, {"work", true}}));
    EXPECT_EQ(line.more, 1) << "pdf is counted; the provisional invoice is neither shown nor counted";
    EXPECT_GT(metaTagWidth({"url", true}, fonts), metaTagWidth({"url", false}, fonts));
}

TEST(MetaLine, StatusLinesComeFirstUploadBeforeSyncBeforeBlockedBeforeAnalysis) {
    const ItemFonts fonts;
    struct Case {
        const char* name;
        std::optional<double> upload;
        sync::TesraSync sync;
        bool analyzing;
        Kind kind;
        QString text;
        bool badge;
    };
    using S = sync::TesraSync;
    // Several states are set at once so that each row proves a precedence: the first is uploading,
    // blocked and analyzing together. A fraction of 0.424 reads as 42%, while 0.0 gives the text
    // without a number. Analysis is the one status here that is not a sync badge.
    const QList<Case> cases{
        {"upload beats blocked", 0.424, S::blocked, true, Kind::uploading, QStringLiteral("Uploading 42%"), true},
        {"upload not started", 0.0, S::synced, false, Kind::uploading, QStringLiteral("Uploading\u2026"), true},
        {"syncing", std::nullopt, S::syncing, true, Kind::syncing, QStringLiteral("Syncing\u2026"), true},
        {"blocked", std::nullopt, S::blocked, true, Kind::blocked, QStringLiteral("Not synced"), true},
        {"analyzing", std::nullopt, S::synced, true, Kind::analyzing, QStringLiteral("Analyzing\u2026"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tag is there to be left out: a status line takes the place of the chips.
        auto f = fieldsFor(Tesra{.tags = {"url"}});
        f.uploadFraction = c.upload;
        f.sync = c.sync;
        f.analyzing = c.analyzing;
        const MetaLine line = metaLineFor(f, 400, fonts);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.isSyncBadge(), c.badge);
        EXPECT_TRUE(line.tags.isEmpty());
    }
}

TEST(TrailingStatus, FirstThatAppliesWins) {
    using S = sync::TesraSync;
    using T = TrailingStatus;
    struct Case {
        const char* name;
        bool secret;
        bool kept;
        S sync;
        std::optional<double> upload;
        T want;
    };
    // Read downwards, each case drops the winner of the one before or swaps in a weaker state:
    // upload, then secret, then syncing or blocked, then kept. A secret row therefore shows its
    // secret mark even while it syncs.
    const QList<Case> cases{
        {"upload beats everything", true, true, S::blocked, 0.5, T::uploadRing},
        {"secret", true, true, S::syncing, std::nullopt, T::secret},
        {"kept and syncing shows the ring", false, true, S::syncing, std::nullopt, T::syncingRing},
        {"blocked", false, true, S::blocked, std::nullopt, T::blocked},
        {"kept", false, true, S::synced, std::nullopt, T::kept},
        {"nothing", false, false, S::synced, std::nullopt, T::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = fieldsFor(Tesra{.promoted = c.kept, .tags = c.secret ? QStringList{"secret"} : QStringList{}});
        f.sync = c.sync;
        f.uploadFraction = c.upload;
        EXPECT_EQ(trailingStatusFor(f), c.want);
    }
}

} // namespace
} // namespace tesra::ui
