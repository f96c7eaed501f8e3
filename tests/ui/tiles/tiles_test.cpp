/*
 * Tests the small tiles that stand for items in lists: which glyph a tile shows, how large it is,
 * how its picture is decoded, and how the metadata chip measures itself and takes clicks. Glyph
 * and size are pure functions of the item and are checked with tables and plain calls. Pictures go
 * through a thumbnail cache that answers "pending" at first and announces the result later, so
 * those tests write files to a temporary folder and wait before they look at images or at pixels
 * of a drawn tile.
 */
#include "ui/tiles/meta_chip.h"
#include "ui/tiles/photo_thumb.h"
#include "ui/tiles/thumbnail_cache.h"
#include "ui/tiles/tile.h"

#include "support/temp_dir.h"
#include "theme/tesra_theme.h"
#include "ui/icons/file_icons.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::ui {
namespace {

using models::Attachment;
using models::Kind;
using models::Tesra;
using Look = TileFace::Look;

// The content is only filler, since the tests care about its length and not what it says.
Tesra text(qsizetype length, QStringList tags = {}) {
    return Tesra{.uid = QStringLiteral("t"), .tags = std::move(tags), .content = QString(length, u'x')};
}

TEST(TileFace, ChoosesTheGlyphByKindSecretAttachmentsTagsAndLength) {
    // There is no content here, so the length has to come from the preview.
    Tesra previewOnly{.uid = QStringLiteral("p"), .preview = QString(250, u'y')};
    Tesra oneAttachment = text(3);
    // The text is only three characters long, so neither length nor tags can explain the glyph;
    // the attachment has to.
    oneAttachment.attachments = {Attachment{.id = QStringLiteral("a"), .name = QStringLiteral("deck.pptx")}};
    Tesra twoAttachments = oneAttachment;
    twoAttachments.attachments.append(Attachment{.id = QStringLiteral("b"), .name = QStringLiteral("x.pdf")});
    // This is a file and is tagged secret, and its row also selects it, so it shows that secrecy
    // wins over both.
    Tesra secretFile{.uid = QStringLiteral("s"), .kind = Kind::file, .tags = {QStringLiteral("secret")}};

    struct Case {
        const char* name;
        Tesra item;
        bool selected;
        bool imagePath;
        TileFace want;
    };
    // The rows pin down the order in which reasons win: a picture first, then secrecy, kind,
    // attachments, tag and last the length. The json row has 400 characters and would get the
    // long-text glyph if length were asked first. No glyph code means that the wave is drawn, up
    // to and including 249 characters.
    const QList<Case> cases{
        {"photo", Tesra{.uid = QStringLiteral("ph"), .kind = Kind::photo}, false, false, {.look = Look::picture}},
        {"any item with a picture", text(3), true, true, {.look = Look::picture}},
        {"secret before its kind", secretFile, true, false, {Look::secret, 0xE4A3, 19}},
        {"kind other keeps hint when selected",
         Tesra{.uid = QStringLiteral("o"), .kind = Kind::other},
         true,
         false,
         {Look::selected, 0xE4B3, 19, true}},
        {"file by its type",
         Tesra{.uid = QStringLiteral("f"), .kind = Kind::file, .filename = QStringLiteral("a.xlsx")},
         false,
         false,
         {Look::plain, 0xE326, 19}},
        {"one attachment by its type", oneAttachment, false, false, {Look::plain, 0xE4AE, 19}},
        {"several attachments", twoAttachments, false, false, {Look::plain, 0xE12D, 19}},
        {"tag icon before length", text(400, {QStringLiteral("json")}), false, false, {Look::plain, 0xE36A, 18}},
        {"249 characters: the wave", text(249), false, false, {Look::plain, std::nullopt, 18}},
        {"250 characters: long text", text(250), false, false, {Look::plain, 0xE185, 18}},
        {"preview counts without content", previewOnly, false, false, {Look::plain, 0xE185, 18}},
        {"selected", text(3), true, false, {Look::selected, std::nullopt, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tileFace(c.item, c.selected, c.imagePath), c.want);
    }
}

TEST(TileExtent, APhotoWithoutPictureShowsTheLargerPlaceholder) {
    const Tesra photo{.uid = QStringLiteral("ph"), .kind = Kind::photo};
    EXPECT_EQ(tileExtent(photo, std::nullopt), QSizeF(50, 50));
    // Having a path is enough for the normal size, whether or not the file can be read, so a tile
    // does not change size when decoding ends.
    EXPECT_EQ(tileExtent(photo, QStringLiteral("/x.png")), QSizeF(44, 44));
    EXPECT_EQ(tileExtent(text(3), std::nullopt), QSizeF(44, 44));
    EXPECT_EQ(photoThumbExtent(std::nullopt, 20), QSizeF(20, 20)) << "a small placeholder keeps its size";
}

class ThumbnailTest : public testing::Test {
protected:
    QString writeImage(const QString& name, QSize size, QColor colour) {
        // A format without transparency and the lossless PNG files let the tests compare colours
        // exactly.
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.file(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Waits for the cache to finish `path` and answers what it then holds.
    ThumbnailCache::Thumb settle(const QString& path, int width) {
        // The spy is in place before the request, so a signal sent early is not missed. It does
        // not check which path finished, so only one picture should be in progress when this is
        // called.
        QSignalSpy ready(&cache, &ThumbnailCache::ready);
        auto thumb = cache.request(path, width);
        // A picture that is already decoded or has failed sends no further signal, so waiting for
        // one would run into the timeout.
        if (thumb.state != ThumbnailCache::State::pending) return thumb;
        EXPECT_TRUE(ready.wait(5000));
        return cache.request(path, width);
    }
    // Declared before the cache, so the cache is destroyed first, while the folder it reads from
    // still exists.
    test::TempDir dir;
    ThumbnailCache cache;
};

TEST_F(ThumbnailTest, DecodesOnceAtTheAskedWidthAndRemembersFailures) {
    const QString wide = writeImage(QStringLiteral("wide.png"), QSize(600, 300), Qt::red);
    EXPECT_EQ(cache.request(wide, 132).state, ThumbnailCache::State::pending) << "the first request only starts it";
    auto thumb = settle(wide, 132);
    ASSERT_EQ(thumb.state, ThumbnailCache::State::ready);
    // The height follows the width: 300 × 132 / 600 = 66.
    EXPECT_EQ(thumb.image.size(), QSize(132, 66));

    const QString small = writeImage(QStringLiteral("small.png"), QSize(8, 8), Qt::blue);
    EXPECT_EQ(settle(small, 132).image.size(), QSize(8, 8)) << "never wider than the file";

    const QString broken = dir.file(QStringLiteral("broken.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    // Closing writes the buffered text to disk, so the decoder meets a file with the wrong content
    // and not an empty one.
    f.close();
    EXPECT_EQ(settle(broken, 132).state, ThumbnailCache::State::failed);
    // A second request answers "failed" at once instead of "pending", so a bad file is not decoded
    // again each time it is drawn.
    EXPECT_EQ(cache.request(broken, 132).state, ThumbnailCache::State::failed);
    // A request does not look at the file itself, so even a missing one starts as pending.
    EXPECT_EQ(cache.request(dir.file(QStringLiteral("missing.png")), 60).state, ThumbnailCache::State::pending);
}

TEST_F(ThumbnailTest, ATileShowsThePlaceholderUntilItsPictureIsDecodedThenThePicture) {
    const QColor colour(0x2E, 0x4F, 0x5A);
    const QString path = writeImage(QStringLiteral("p.png"), QSize(40, 40), colour);
    // Nothing is written under this name, so the second tile's picture cannot be read.
    const QString broken = dir.file(QStringLiteral("broken.png"));
    QWidget root;
    // The theme and both tiles are children of `root` and are deleted with it. The cache belongs
    // to the fixture and outlives them.
    new theme::TesraTheme(&root, theme::TesraColors::dark());
    auto* good = new Tile(cache, &root);
    auto* bad = new Tile(cache, &root);
    good->bind(Tesra{.uid = QStringLiteral("a"), .kind = Kind::photo}, false, path);
    bad->bind(Tesra{.uid = QStringLiteral("b"), .kind = Kind::photo}, false, broken);
    good->resize(good->sizeHint());
    bad->resize(bad->sizeHint());
    EXPECT_EQ(bad->sizeHint(), QSize(44, 44)) << "an unreadable picture squeezes the placeholder into the tile";

    const auto& c = theme::TesraColors::dark();
    EXPECT_EQ(good->grab().toImage().pixelColor(22, 30), c.imageWell) << "placeholder while decoding";
    // qWaitFor keeps the event loop running while it polls, so the decoder's result can arrive. It
    // asks the same cache that the tiles use, so once this succeeds the next grab can draw the
    // picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.request(path, 132).state == ThumbnailCache::State::ready; }));
    // The picture is one flat colour, so the exact pixel does not matter as long as the picture
    // covers it.
    EXPECT_EQ(good->grab().toImage().pixelColor(22, 30), colour);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.request(broken, 132).state == ThumbnailCache::State::failed; }));
    const QImage placeholder = bad->grab().toImage();
    // The placeholder is told apart by two points in its middle column: the icon colour near the
    // top and the plain background near the bottom.
    EXPECT_EQ(placeholder.pixelColor(22, 6), c.imageWellIcon) << "the band across the top";
    EXPECT_EQ(placeholder.pixelColor(22, 40), c.imageWell);
}

TEST(MetaChip, WidthIsPaddingIconAndTextAndAClickStaysWithTheChip) {
    // A fixed width per character keeps the result independent of the fonts installed.
    auto tenPerChar = [](const QString& t) { return 10.0 * t.size(); };
    // "work" is 4 × 10 = 40 plus 16 of padding. "URL" is 30 plus 29, the extra 13 being the room
    // for its icon.
    EXPECT_EQ(MetaChip::widthFor(QStringLiteral("work"), tenPerChar), 16 + 40);
    EXPECT_EQ(MetaChip::widthFor(QStringLiteral("URL"), tenPerChar), 29 + 30);

    int taps = 0;
    MetaChip chip(QStringLiteral("work"), [&] { ++taps; });
    chip.resize(chip.sizeHint());
    chip.show();
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // The chip reports that it keeps the click, so what lies beneath it does not react to the same
    // tap.
    EXPECT_TRUE(chip.swallowTaps());
}

} // namespace
} // namespace tesra::ui
