/*
 * Checks what data a dragged item offers, how a mouse gesture on a result row becomes a drag, and
 * how long a drag counts as running. The mime data tests build the data directly over a recording
 * repo. The fixture sends mouse events to a real row and gives the drag source a callback in place
 * of the platform's drag loop, so a test sees what was offered. The tracker tests use tickets and
 * a manual clock, so they cross the 60 s and 400 ms limits without waiting.
 */
#include "ui/drag/drag_tracker.h"
#include "ui/drag/tesra_drag_source.h"
#include "ui/drag/tesra_mime_data.h"

#include "fakes/time/manual_time.h"
#include "models/files/item_files.h"
#include "support/recording_repo.h"
#include "theme/tesra_theme.h"
#include "ui/rows/result_row.h"
#include "ui/rows/row_memory.h"
#include "ui/tiles/thumbnail_cache.h"

#include <QBuffer>
#include <QDir>
#include <QDrag>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace tesra::ui {
namespace {

using models::Kind;
using models::Tesra;

QByteArray jpeg(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Builds the drag data for an item and waits until everything it started has finished.
std::unique_ptr<TesraMimeData> settledData(const Tesra& item, repo::TesraRepo& repo) {
    auto data = std::make_unique<TesraMimeData>(item, repo);
    // The signal may already have been sent when the constructor returns; a spy set up after that
    // would wait the full 5 s and fail.
    if (!data->isSettled()) {
        QSignalSpy settled(data.get(), &TesraMimeData::settled);
        // A timeout is recorded with EXPECT because gtest's ASSERT macros return no value and do
        // not compile in a function that returns one.
        EXPECT_TRUE(settled.wait(5000));
    }
    return data;
}

TEST(TesraMimeData, EachKindOffersItsOwnFormats) {
    const QByteArray photoBytes = jpeg(QSize(12, 8));
    test::RecordingRepo repo;
    // Blobs are stored here under the item's uid, not its blobKey: the photo below has uid p and
    // key k1.
    repo.blobs.insert(QStringLiteral("p"), photoBytes);
    repo.blobs.insert(QStringLiteral("f"), QByteArray("%PDF-1.4 report"));

    const Tesra text{.uid = "t", .title = QStringLiteral("Short title"), .content = QStringLiteral("the full text")};
    auto data = settledData(text, repo);
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(data->text(), QStringLiteral("the full text")) << "the full text, not the title";
    EXPECT_FALSE(data->suggestedName());
    EXPECT_EQ(data->uid(), QStringLiteral("t"));

    const Tesra other{.uid = "o", .kind = Kind::other};
    EXPECT_EQ(settledData(other, repo)->text(), QString()) << "an item without text offers the empty string";

    // Without a filename the suggested name comes from the title and the mime type: Beach and
    // image/jpeg give Beach.jpg.
    const Tesra photo{.uid = "p",
                      .kind = Kind::photo,
                      .mime = QStringLiteral("image/jpeg"),
                      .blobKey = QStringLiteral("k1"),
                      .title = QStringLiteral("Beach")};
    data = settledData(photo, repo);
    EXPECT_EQ(data->formats(), (QStringList{"text/uri-list", "image/png"}));
    ASSERT_EQ(data->urls().size(), 1);
    QFile written(data->urls().first().toLocalFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), photoBytes) << "the file is the stored blob";
    const QByteArray png = data->data(QStringLiteral("image/png"));
    // The hex escape stops before P, which is no hex digit, so the literal is the byte 0x89
    // followed by PNG, the start of a PNG file.
    EXPECT_TRUE(png.startsWith("\x89PNG")) << "a JPEG photo is converted for the PNG flavour";
    EXPECT_EQ(QImage::fromData(png, "PNG").size(), QSize(12, 8));
    EXPECT_EQ(data->suggestedName(), QStringLiteral("Beach.jpg"));

    const Tesra file{
        .uid = "f", .kind = Kind::file, .filename = QStringLiteral("report.pdf"), .blobKey = QStringLiteral("k2")};
    data = settledData(file, repo);
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/uri-list")});
    ASSERT_EQ(data->urls().size(), 1);
    // The leading slash makes the whole last path component match, so a prefix added to the file
    // name would fail.
    EXPECT_TRUE(data->urls().first().toLocalFile().endsWith(QStringLiteral("/report.pdf")));
    EXPECT_EQ(data->suggestedName(), QStringLiteral("report.pdf"));
    EXPECT_FALSE(data->hasImage());
}

TEST(TesraMimeData, AMissingBlobGivesNoDataForItsFormats) {
    test::RecordingRepo repo;
    const Tesra photo{.uid = "gone", .kind = Kind::photo, .blobKey = QStringLiteral("k")};
    auto data = settledData(photo, repo);
    EXPECT_TRUE(data->hasFormat(QStringLiteral("image/png"))) << "still offered: the drag goes ahead";
    EXPECT_TRUE(data->urls().isEmpty());
    EXPECT_TRUE(data->data(QStringLiteral("image/png")).isEmpty());
    EXPECT_TRUE(data->data(QStringLiteral("text/uri-list")).isEmpty());
    const Tesra noKey{.uid = "nk", .kind = Kind::file, .filename = QStringLiteral("a.pdf")};
    EXPECT_FALSE(TesraMimeData(noKey, repo).suggestedName()) << "a file without blob has no suggested name";
}

class DragSourceTest : public testing::Test {
protected:
    DragSourceTest() : tracker(time, time) {
        new theme::TesraTheme(&window, theme::TesraColors::light());
        row = new ResultRow(time, memory, thumbs, &window);
        row->setGeometry(0, 0, 520, ResultRow::kHeight);
        window.resize(520, ResultRow::kHeight);
        // Takes the place of running the drag. It notes the tracker's state while the drag is
        // still under way, which could not be read after the gesture, and then reports a copy as
        // the result.
        source = new TesraDragSource(row, repo, tracker, [this](QDrag& drag, Qt::DropActions allowed) {
            drags.append(drag.mimeData()->formats());
            actions = allowed;
            inProgressDuringDrag = tracker.dragInProgress();
            return Qt::CopyAction;
        });
    }

    void bind(const Tesra& item) {
        row->bind({.item = item, .onTap = [this](Qt::KeyboardModifiers) { ++taps; }});
        source->bind(item, !item.isSecret());
    }
    void dragAcross() {
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(150, 30));
        QTest::mouseMove(row, QPoint(190, 30));
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(190, 30));
    }

    ManualTime time;
    DragTracker tracker;
    RowMemory memory;
    ThumbnailCache thumbs;
    test::RecordingRepo repo;
    // Declared after the clock, tracker, memory, thumbnails and repo, so it is destroyed before
    // them and deletes its child row while the objects the row was given still exist.
    QWidget window;
    ResultRow* row;
    TesraDragSource* source;
    QList<QStringList> drags;
    Qt::DropActions actions;
    bool inProgressDuringDrag = false;
    int taps = 0;
};

TEST_F(DragSourceTest, ADragOffersOneItemForCopyAndIsNotAClick) {
    bind(Tesra{.uid = "t", .content = QStringLiteral("hello")});
    window.show();
    dragAcross();
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags.first(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(actions, Qt::CopyAction);
    EXPECT_TRUE(inProgressDuringDrag);
    EXPECT_FALSE(tracker.dragInProgress());
    EXPECT_EQ(tracker.dragEndedAt(), time.nowLocal());
    // The release that ends the gesture must not reach onTap as a click.
    EXPECT_EQ(taps, 0);
}

TEST_F(DragSourceTest, SecretsNeverDragAndNothingIsFetchedOrWritten) {
    const QString viewDir = files::tesraViewDir();
    // The folder may already hold files, so the later listing is compared with this one instead of
    // being expected empty.
    const auto before = QDir(viewDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    bind(Tesra{.uid = "s", .kind = Kind::photo, .blobKey = QStringLiteral("k"), .tags = {"secret"}});
    repo.blobs.insert(QStringLiteral("s"), jpeg(QSize(4, 4)));
    window.show();
    EXPECT_FALSE(source->isDraggable());
    dragAcross();
    EXPECT_TRUE(drags.isEmpty());
    EXPECT_TRUE(repo.calls.isEmpty()) << "nothing fetched for a secret";
    EXPECT_EQ(QDir(viewDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before) << "nothing written";
    EXPECT_FALSE(tracker.dragEndedAt());
}

TEST(DragTracker, ASafetyTimerEndsOnlyItsOwnDrag) {
    ManualTime time;
    DragTracker tracker(time, time);
    const quint64 first = tracker.begin();
    // One millisecond short of the limit the drag still runs; the next one ends it without a call
    // to end().
    time.advance(DragTracker::kSafetyMs - 1);
    EXPECT_TRUE(tracker.dragInProgress()) << "a drop target that never reports keeps it for 60 s";
    time.advance(1);
    EXPECT_FALSE(tracker.dragInProgress());
    EXPECT_EQ(tracker.dragEndedAt(), time.nowLocal());
    tracker.end(first);
    EXPECT_EQ(tracker.dragEndedAt(), time.nowLocal());

    // A drag that ends on time, then a later one: the earlier timer must not end the later drag.
    const quint64 second = tracker.begin();
    time.advance(10'000);
    tracker.end(second);
    time.advance(40'000);
    // Counted from the start of the second drag, that drag ends at 10 s and the third begins at 50
    // s. The clock then goes to 70 s, past the second drag's 60 s limit but short of the third's
    // at 110 s, which the last advance reaches exactly.
    const quint64 third = tracker.begin();
    time.advance(20'000); // 60 s after the second drag began
    EXPECT_TRUE(tracker.dragInProgress());
    tracker.end(second);
    EXPECT_TRUE(tracker.dragInProgress()) << "a late report of an older drag changes nothing";
    time.advance(40'000);
    EXPECT_FALSE(tracker.dragInProgress()) << "its own timer ends the third drag";
    tracker.end(third);
}

TEST(DragTracker, TheWindowStaysOpenDuringADragAndBriefly400MsAfter) {
    ManualTime time;
    DragTracker tracker(time, time);
    EXPECT_FALSE(tracker.keepsWindowOpen());
    const quint64 ticket = tracker.begin();
    EXPECT_TRUE(tracker.keepsWindowOpen());
    tracker.end(ticket);
    // 300 ms after the end is still within the 400 ms; 200 ms more make 500 ms, which is past it.
    time.advance(300);
    EXPECT_TRUE(tracker.keepsWindowOpen());
    time.advance(200);
    EXPECT_FALSE(tracker.keepsWindowOpen());
}

} // namespace
} // namespace tesra::ui
