// A fresh page of results in the picker: 50 new items of mixed kinds (long titles, tags, secrets, photos whose
// thumbnails are already decoded, the selected row with its action cluster) bound to the rows of a 520 px list,
// and all 50 rows painted. Goal: p95 under 12 ms. The floor paints the same cards, titles and meta texts with a
// bare QPainter into the same picture, so the rows' own cost shows beside what text rendering costs anyway.
#include "../support/latency.h"
#include "bench_app.h"
#include "fakes/time/manual_time.h"
#include "theme/tesra_theme.h"
#include "ui/paint/item_fonts.h"
#include "ui/rows/result_row.h"
#include "ui/rows/row_memory.h"
#include "ui/tiles/photo_thumb.h"
#include "ui/tiles/thumbnail_cache.h"
#include "ui/tiles/tile.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

using tesra::bench::timed;

namespace {

using namespace tesra;
using namespace tesra::ui;
using models::Kind;
using models::Tesra;

constexpr int kRows = 50;
constexpr int kWidth = 520;

// The n-th item of page `page`: every fifth a photo, every seventh a secret, some kept, files, links and notes.
Tesra mixedItem(int page, int n, qint64 now) {
    // Ages follow the position: item 0 is one minute old and item 49 fifty minutes, so a page runs
    // from newest to oldest. The page number goes into the uid, so the same position holds a
    // different item on each page.
    Tesra item{.uid = QStringLiteral("p%1-%2").arg(page).arg(n),
               .createdAt = now - 60 * (n + 1),
               .updatedAt = now - 60 * (n + 1),
               .promoted = n % 6 == 0,
               .device = n % 2 ? QStringLiteral("MacBook Pro") : QStringLiteral("iMac")};
    // The first matching test wins, so the order settles the overlaps: 35 is a photo and not a
    // secret, 28 a secret and not a file, 12 a file and not a link. A page of 50 comes to 10
    // photos, 6 secrets, 9 files, 7 links and 18 notes.
    if (n % 5 == 0) {
        item.kind = Kind::photo;
        item.title = QStringLiteral("Screenshot %1 \u00b7 2560 \u00d7 1440").arg(n);
        item.blobKey = QStringLiteral("k");
        item.tags = {QStringLiteral("screenshot"), QStringLiteral("photo")};
    } else if (n % 7 == 0) {
        item.tags = {QStringLiteral("secret")};
        item.title = QStringLiteral("API key %1").arg(n);
        item.content = QStringLiteral("demo_token_X7q2Lm9Vb4Tz8Rw3Jn6Hd1Kc5Fg0Pa%1").arg(n);
    } else if (n % 4 == 0) {
        item.kind = Kind::file;
        item.filename = QStringLiteral("quarterly-report-%1-regional-breakdown-final-version.xlsx").arg(n);
        item.blobKey = QStringLiteral("k");
        item.tags = {QStringLiteral("Spreadsheet"), QStringLiteral("Excel")};
    } else if (n % 3 == 0) {
        item.content = QStringLiteral("https://example.com/articles/%1/a-rather-long-address-for-the-row").arg(n);
        item.tags = {QStringLiteral("url")};
        item.userTags = {QStringLiteral("reading")};
    } else {
        item.content = QStringLiteral("Page %1, item %2: a long note that runs over two lines of the row so the "
                                      "title has to wrap and then be cut with an ellipsis at the end of its "
                                      "second line, as titles of long notes are.")
                           .arg(page)
                           .arg(n);
        // With the two user tags this makes six tags, more than the other kinds carry.
        item.tags = {QStringLiteral("note"), QStringLiteral("todo"), QStringLiteral("date"), QStringLiteral("time")};
        item.userTags = {QStringLiteral("work"), QStringLiteral("plans")};
    }
    return item;
}

// The widgets, items and pictures both benchmarks work on, built once so that none of the setup is
// timed. Members are destroyed in reverse order, so `root` and the rows it owns go before the
// clock, memory and thumbnail cache those rows were given.
struct List {
    ManualTime time;
    RowMemory memory;
    ThumbnailCache thumbs;
    QTemporaryDir dir;
    QStringList pictures;
    QWidget root;
    // Not owned: the rows are children of `root`.
    QList<ResultRow*> rows;
    QList<QList<Tesra>> pages;
    QImage canvas{kWidth, kRows* ResultRow::kHeight, QImage::Format_ARGB32_Premultiplied};
    // The page used last, by either benchmark. It starts at 0, so the first bind takes page 1.
    int page = 0;

    List() {
        new theme::TesraTheme(&root, theme::TesraColors::dark());
        auto* column = new QVBoxLayout(&root);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int i = 0; i < kRows; ++i) {
            auto* row = new ResultRow(time, memory, thumbs, &root);
            column->addWidget(row);
            rows.append(row);
        }
        root.setFixedWidth(kWidth);
        root.show();
        for (int i = 0; i < 4; ++i) {
            QImage picture(1200, 800, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(40 * i, 120, 200));
            const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
            picture.save(path);
            pictures.append(path);
            // The decode is finished here, before any timing. Events are processed between the
            // requests so that a result delivered through the event loop can arrive; the short
            // sleep keeps the wait from spinning.
            while (thumbs.request(path, thumbDecodeWidth(kTileSide)).state == ThumbnailCache::State::pending) {
                QCoreApplication::processEvents();
                QThread::msleep(1);
            }
        }
        // Both pages are built in advance, so switching between them costs the timed code no item
        // construction.
        for (int p = 0; p < 2; ++p) {
            QList<Tesra> items;
            for (int n = 0; n < kRows; ++n)
                items.append(mixedItem(p, n, time.nowSecs()));
            pages.append(items);
        }
        // Runs the events that showing the window and adding the rows have queued, so they don't
        // fall into the first timed pass.
        QCoreApplication::processEvents();
    }

    // Binds the other page of items to every row, the way the picker rebinds after a new query.
    void bindNextPage() {
        page = 1 - page;
        const QList<Tesra>& items = pages[page];
        for (int i = 0; i < kRows; ++i) {
            const Tesra& item = items[i];
            // Every field is passed anew on each bind, the callbacks as empty functions. Row 0 is
            // the selected one and also a kept photo. Photos sit at every fifth row and there are
            // four pictures, so rows 0, 5, 10 and 15 take pictures 0, 1, 2 and 3, and row 20
            // starts over.
            rows[i]->bind(ResultRowFields{
                .item = item,
                .selected = i == 0,
                .now = time.nowSecs(),
                .onTap = [](Qt::KeyboardModifiers) {},
                .onCopy = [] {},
                .onPromote = [] {},
                .onEdit = [] {},
                .onDelete = [] {},
                .onOpenLink = [] {},
                .onOpenFile = [] {},
                .onMore = [](QRect) {},
                .onTagTap = [](const QString&) {},
                .localImagePath =
                    item.kind == Kind::photo ? std::optional(pictures[i % pictures.size()]) : std::nullopt,
                .onContextMenu = [](QPoint) {},
            });
        }
    }

    void paintAll() {
        QPainter painter(&canvas);
        // Draws the root and its child rows at once, without waiting for a paint event, so the
        // whole cost falls inside the timed call.
        root.render(&painter);
    }
};

List& sharedList() {
    // Must come before the static below: its constructor creates widgets, which need the
    // application to exist.
    bench::uiApp();
    static List list;
    return list;
}

void BM_BindAndPaintFiftyRows(benchmark::State& state) {
    List& list = sharedList();
    timed(state, [&] {
        list.bindNextPage();
        list.paintAll();
    });
}
BENCHMARK(BM_BindAndPaintFiftyRows)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(3);

// The floor: the same 50 cards, tiles, titles and meta lines drawn straight with QPainter.
void BM_FloorBarePainter(benchmark::State& state) {
    List& list = sharedList();
    // Fetched after sharedList(), which has registered the embedded typefaces by then.
    const auto fonts = ItemFonts::shared();
    const auto& c = theme::TesraColors::dark();
    QImage canvas(kWidth, kRows * ResultRow::kHeight, QImage::Format_ARGB32_Premultiplied);
    timed(state, [&] {
        // Only the index moves; the rows are not rebound and keep showing what they were last
        // given.
        list.page = 1 - list.page;
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        // The canvas is reused, so this covers the previous pass's picture.
        p.fillRect(canvas.rect(), c.background);
        for (int i = 0; i < kRows; ++i) {
            const Tesra& item = list.pages[list.page][i];
            const qreal top = i * ResultRow::kHeight;
            // Shapes are filled without an outline. Set again for each row because the text calls
            // further down use the same painter.
            p.setPen(Qt::NoPen);
            p.setBrush(c.hover);
            p.drawRoundedRect(QRectF(0, top + 4, kWidth, 75), 14, 14);
            p.setBrush(c.field);
            // A plain square stands for the tile of every kind, so the floor includes no thumbnail
            // drawing. It ends at x = 58, and the text starts 11 px further on.
            p.drawRoundedRect(QRectF(14, top + 20, 44, 44), 10, 10);
            drawTextLine(p, QRectF(69, top + 22, 380, 18), item.displayTitle(), fonts->title, c.text);
            // The same fixed text for every row: the floor pays for drawing a meta line, not for
            // working out its device and age.
            drawTextLine(p, QRectF(69, top + 44, 380, 14), QStringLiteral("MacBook Pro \u00b7 2m"), fonts->meta,
                         c.textFaint);
        }
    });
}
BENCHMARK(BM_FloorBarePainter)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(3);

} // namespace
