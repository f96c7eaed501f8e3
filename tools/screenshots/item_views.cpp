// Pictures of the item views, for people to look at: rows in every state, mini rows, icon tables, tiles and a
// coach-mark step.
#include "item_views.h"
#include "shot_file.h"

#include "fakes/time/manual_time.h"
#include "theme/tesra_theme.h"
#include "ui/coach/coach_marks.h"
#include "ui/coach/coach_targets.h"
#include "ui/icons/file_icons.h"
#include "ui/rows/mini_result_row.h"
#include "ui/rows/result_row.h"
#include "ui/rows/row_memory.h"
#include "ui/tiles/menu_row.h"
#include "ui/tiles/meta_chip.h"
#include "ui/tiles/photo_thumb.h"
#include "ui/tiles/secret_badge.h"
#include "ui/tiles/short_text_glyph.h"
#include "ui/tiles/thumbnail_cache.h"
#include "ui/tiles/tile.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/text_label.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>

namespace tesra::screenshots {

namespace {

using models::Attachment;
using models::Kind;
using models::Tesra;
using theme::TesraColors;
using theme::TesraTheme;
using namespace tesra::ui;

// A page: the `backdrop` colour with a column of titled sections.
class Page final : public QWidget {
public:
    // Only the width is fixed. The height follows from the sections added later, when write()
    // calls adjustSize(). The theme is a child of the page, so widgets created under the page can
    // find it.
    Page(const TesraColors& colors, int width) {
        new TesraTheme(this, colors);
        setFixedWidth(width);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(24, 20, 24, 24);
        m_column->setSpacing(6);
    }
    // Starts a section. The extra 8 px separate it from the section before, so the first caption,
    // added while the column is still empty, sits right at the top margin. The colour comes from a
    // function of the colour set rather than a fixed value, which lets one builder serve both
    // sets.
    void caption(const QString& text) {
        if (m_column->count() > 0) m_column->addSpacing(8);
        m_column->addWidget(new widgets::TextLabel(
            text.toUpper(), [](const TesraColors& c) { return TesraTheme::kicker(c.textFaint); }, this));
    }
    void add(QWidget* w) { m_column->addWidget(w); }
    // Makes the layout a child of the column, so a layout created without a parent is owned by the
    // page from here on.
    void add(QLayout* l) { m_column->addLayout(l); }

protected:
    // The painter is a temporary that ends with the statement, before the page's children are
    // painted.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), TesraTheme::of(this).backdrop); }

private:
    QVBoxLayout* m_column;
};

// Sends the enter event straight to the widget, so a hovered look needs no real pointer.
// sendEvent() delivers before it returns, which is why the event can live on the stack. The point
// lies 4 px inside the top left corner.
void hoverOver(QWidget* w) {
    QEnterEvent e(QPointF(4, 4), QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(w, &e);
}

// Takes a finished page and saves it. The page is shown and the event loop run first, so that
// pending layout and paint work is done before the picture is taken. The name "result-rows" in the
// light set becomes result-rows-light.png. The page is hidden again so it doesn't stay open behind
// the next one.
bool write(QWidget& page, const QDir& out, const QString& name, bool dark) {
    page.adjustSize();
    page.show();
    QApplication::processEvents();
    const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(name, dark ? "dark" : "light"));
    const bool ok = screenshots::writeShot(page, file);
    page.hide();
    return ok;
}

// Waits (briefly) for the thumbnail cache to decode a picture, so the page shows it rather than its placeholder.
void decode(ThumbnailCache& thumbs, const QString& path, qreal size) {
    // Asks the cache for the same path and width again and again until the answer is no longer
    // `pending`. A picture that can't be decoded may end the wait as well as one that can, and
    // after 5 seconds the wait ends in any case, so a stuck decode costs time but can't hang the
    // run.
    QElapsedTimer waited;
    waited.start();
    while (thumbs.request(path, thumbDecodeWidth(size)).state == ThumbnailCache::State::pending &&
           waited.elapsed() < 5000) {
        // Lets queued results and signals reach the cache's side of this thread; the short sleep
        // keeps the loop from using a whole core.
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

// Paints a small landscape and returns the path of the PNG. The file lives in `dir`, so the path
// is good only as long as that QTemporaryDir exists.
QString writePicture(const QTemporaryDir& dir) {
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor(0x6F, 0xA8, 0xDC));
    sky.setColorAt(1, QColor(0xF6, 0xD3, 0x8A));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(0x2E, 0x4F, 0x5A));
    p.setPen(Qt::NoPen);
    // The centre lies 40 px below the 320 px high image. With a vertical radius of 140 the shape's
    // top is at 360 - 140 = 220, so only its upper 100 px show, as a hill.
    p.drawEllipse(QPointF(300, 360), 260, 140);
    // The painter must let go of the image before it is saved.
    p.end();
    const QString path = dir.filePath(QStringLiteral("beach.png"));
    image.save(path);
    return path;
}

// What the page builders share. The first three members are references to locals of
// renderItemViews(), so a Context must not outlive that call. State put into `memory` or `thumbs`
// by one page is still there for the next.
struct Context {
    ManualTime& time;
    RowMemory& memory;
    ThumbnailCache& thumbs;
    QString picture;
};

// Builds a bare item that is `ageSecs` old by the fake clock: with 120, both times are two minutes
// before now. Callers fill in content, tags and kind afterwards. Ages are relative to the same
// clock the rows are given, so the age shown doesn't change between runs.
Tesra item(const Context& ctx, const char* uid, qint64 ageSecs) {
    return Tesra{.uid = QString::fromLatin1(uid),
                 .createdAt = ctx.time.nowSecs() - ageSecs,
                 .updatedAt = ctx.time.nowSecs() - ageSecs,
                 .device = QStringLiteral("MacBook Pro")};
}

void rows(Page& page, Context& ctx) {
    auto noop = [] {};
    // Adds a captioned row and returns it, so the caller can still send it a hover. The item is
    // taken by value, which lets one sample be shown in several states: `change` alters the row's
    // fields, not the sample.
    auto row = [&](const QString& caption, Tesra it, const std::function<void(ResultRowFields&)>& change = {}) {
        page.caption(caption);
        auto* r = new ResultRow(ctx.time, ctx.memory, ctx.thumbs, &page);
        r->setFixedWidth(520);
        // Starts with a handler for nearly every action, all of them doing nothing. onDownload is
        // left out here and set by the one row whose caption mentions a download.
        ResultRowFields f{.item = std::move(it),
                          .now = ctx.time.nowSecs(),
                          .onTap = [](Qt::KeyboardModifiers) {},
                          .onCopy = noop,
                          .onPromote = noop,
                          .onEdit = noop,
                          .onDelete = noop,
                          .onOpenLink = noop,
                          .onOpenFile = noop,
                          .onMore = [](QRect) {},
                          .onTagTap = [](const QString&) {},
                          .onContextMenu = [](QPoint) {}};
        // Has to come before bind(), which receives the fields by move; a later change would touch
        // a moved-from struct and never reach the row.
        if (change) change(f);
        r->bind(std::move(f));
        page.add(r);
        return r;
    };

    Tesra text = item(ctx, "t", 120);
    text.content = QStringLiteral("kubectl rollout status deploy/api --namespace staging --timeout 120s");
    // Three tags and one user tag make four labels, more than the row shows by name: the caption
    // expects the user tag, two tags and a count for what is left.
    text.tags = {QStringLiteral("command"), QStringLiteral("code"), QStringLiteral("terminal")};
    text.userTags = {QStringLiteral("ops")};
    row("Text with a user tag, two tags and a count; copies from two devices", text,
        [](ResultRowFields& f) { f.dupDevices = {QStringLiteral("iMac")}; });
    hoverOver(row("Hovered", text));

    Tesra link = item(ctx, "l", 840);
    // Long on purpose, to show how a title that doesn't fit in 520 px is handled.
    link.title = QStringLiteral("Release notes for the March update, with every fix and the two known issues");
    link.content = QStringLiteral("https://tesra.app/changelog/march");
    link.tags = {QStringLiteral("url")};
    link.blobKey = QStringLiteral("k");
    row("Selected: the action cluster (with download)", link, [](ResultRowFields& f) {
        f.selected = true;
        f.onDownload = [] {};
    });
    row("Multi-selected", text, [](ResultRowFields& f) { f.multiSelected = true; });
    row("Multi-selected and selected", text, [](ResultRowFields& f) {
        f.multiSelected = true;
        f.selected = true;
    });

    Tesra secret = item(ctx, "s1", 1200);
    secret.tags = {QStringLiteral("secret")};
    secret.title = QStringLiteral("Stripe secret key");
    secret.content = QStringLiteral("dejm_othfa_X2h6Fr7Wx3Ti9Te5Zp6Vz0Xy1Ii2Ov");
    row("Secret, masked", secret);
    Tesra shown = secret;
    // Revealing is remembered by uid, so the copy needs a uid of its own. Under the shared "s1"
    // the two rows would stand for the same item in RowMemory, and the masked and the shown state
    // could not be told apart.
    shown.uid = QStringLiteral("s2");
    // A toggle, not a set: it reveals because the RowMemory is new for each call of
    // renderItemViews() and this uid has not been toggled before. It is done before the row is
    // bound.
    ctx.memory.toggleReveal(shown.uid);
    row("Secret, shown", shown);

    Tesra photo = item(ctx, "p", 3600);
    photo.kind = Kind::photo;
    photo.title = QStringLiteral("Screenshot \u00b7 2560 \u00d7 1440");
    photo.blobKey = QStringLiteral("k");
    photo.tags = {QStringLiteral("screenshot")};
    // The thumbnail is requested at tile size before the row exists, so the row can find it ready
    // instead of drawing its placeholder.
    decode(ctx.thumbs, ctx.picture, kTileSide);
    row("Photo with its thumbnail", photo, [&](ResultRowFields& f) { f.localImagePath = ctx.picture; });
    row("Photo not on this device: the placeholder", photo);

    Tesra file = item(ctx, "f", 7200);
    file.kind = Kind::file;
    file.filename = QStringLiteral("q3-forecast-regional-breakdown-FINAL-v4.xlsx");
    file.blobKey = QStringLiteral("k");
    // Stays set for the upload and sync rows below, which reuse `file`. That is what makes the
    // syncing row a test of the ring taking the gem's place.
    file.promoted = true;
    file.tags = {QStringLiteral("Spreadsheet"), QStringLiteral("Excel")};
    row("File kept in the Vault", file);
    // The fraction runs from 0 to 1, so 0.42 is the caption's 42 %.
    row("Uploading 42 %", file, [](ResultRowFields& f) { f.uploadFraction = 0.42; });
    row("Syncing (kept: the ring, not the gem)", file, [](ResultRowFields& f) { f.sync = sync::TesraSync::syncing; });
    row("Not synced", file, [](ResultRowFields& f) { f.sync = sync::TesraSync::blocked; });
    row("Analyzing", text, [](ResultRowFields& f) { f.analyzing = true; });

    // 86400 seconds are one day, so this item is five days old.
    Tesra note = item(ctx, "n", 86400 * 5);
    note.title = QStringLiteral("Trip notes");
    note.content = QString(300, u'x');
    note.attachments = {Attachment{.id = "1", .name = "tickets.pdf"}, Attachment{.id = "2", .name = "map.png"}};
    row("Note with two attachments, five days old", note);
    Tesra other = item(ctx, "o", 9000);
    other.kind = Kind::other;
    other.content = QStringLiteral("application/octet-stream");
    row("Kind other", other);
}

void miniRows(Page& page, Context& ctx) {
    auto noop = [] {};
    // The mini row's counterpart of the `row` helper above. `picture` and `unsynced` have defaults
    // because few samples need them. It too returns the row, for hovering.
    auto mini = [&](const QString& caption, Tesra it, bool selected, bool editable,
                    std::optional<QString> picture = std::nullopt, bool unsynced = false) {
        page.caption(caption);
        auto* r = new MiniResultRow(ctx.thumbs, &page);
        r->setFixedWidth(330);
        // An empty onEdit stands for an item that can't be edited. Both branches are spelled out
        // as std::function because a lambda and an empty function have no common type for the
        // conditional operator.
        r->bind({.item = std::move(it),
                 .selected = selected,
                 .localImagePath = std::move(picture),
                 .onHover = noop,
                 .onTap = noop,
                 .onEdit = editable ? std::function<void()>(noop) : std::function<void()>(),
                 .unsynced = unsynced});
        page.add(r);
        return r;
    };
    Tesra text = item(ctx, "t", 60);
    text.content = QStringLiteral("git rebase -i HEAD~3 --autosquash --rebase-merges origin/main");
    mini("Selected, with the edit icon", text, true, true);
    hoverOver(mini("Hovered, with the edit icon", text, false, true));
    // A copy of `text`, so it keeps the uid and age and differs only in what is set below.
    Tesra snippet = text;
    snippet.content = QStringLiteral("Thanks for reaching out! I'll get back to you by Friday.");
    snippet.userTags = {QStringLiteral("snippet")};
    snippet.promoted = true;
    mini("Snippet kept in the Vault, not yet synced", snippet, false, true, std::nullopt, true);
    // The title is left unset, since the row's fallback name is the point of this sample.
    Tesra secret = item(ctx, "s", 60);
    secret.tags = {QStringLiteral("secret")};
    secret.content = QStringLiteral("demo_token_X7q2");
    mini("Untitled secret: named \"Secret\", never its text", secret, false, false);
    Tesra file = item(ctx, "f", 60);
    file.kind = Kind::file;
    file.filename = QStringLiteral("deck-final.pptx");
    mini("File", file, false, false);
    Tesra photo = item(ctx, "p", 60);
    photo.kind = Kind::photo;
    photo.title = QStringLiteral("Screenshot");
    // Mini rows use a 20 px picture rather than kTileSide, so the thumbnail is requested for that
    // size too.
    decode(ctx.thumbs, ctx.picture, 20);
    mini("Photo with its thumbnail", photo, false, false, ctx.picture);
    mini("Photo without a picture", photo, false, false);
    Tesra url = item(ctx, "u", 60);
    url.content = QStringLiteral("https://tesra.app/help");
    url.tags = {QStringLiteral("url")};
    mini("Link (the tag's glyph)", url, false, false);
    Tesra attached = item(ctx, "a", 60);
    attached.content = QStringLiteral("Boarding passes");
    attached.attachments = {Attachment{.id = "1", .name = "a.pdf"}, Attachment{.id = "2", .name = "b.pdf"}};
    mini("Attachments", attached, false, false);
}

// A grid of glyphs with their names.
QWidget* glyphTable(QWidget* parent, const QList<std::pair<QString, widgets::Glyph>>& table, int columns) {
    // The grid belongs to `parent`, each cell to the grid, and each glyph and label to its cell,
    // so the caller only has to place the returned widget.
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(14);
    layout->setVerticalSpacing(6);
    for (int i = 0; i < table.size(); ++i) {
        auto* cell = new QWidget(grid);
        auto* line = new QHBoxLayout(cell);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new widgets::GlyphView(table[i].second, 16, theme::token(&TesraColors::textSecondary), cell));
        line->addWidget(new widgets::TextLabel(
            table[i].first, [](const TesraColors& c) { return TesraTheme::mono(10.5, c.text); }, cell));
        line->addStretch(1);
        // Fills row by row: with 6 columns, entry 8 goes to row 8 / 6 = 1 and column 8 % 6 = 2.
        // `columns` must not be 0.
        layout->addWidget(cell, i / columns, i % columns);
    }
    return grid;
}

void icons(Page& page, Context& ctx) {
    page.caption(QStringLiteral("File-type icons"));
    page.add(glyphTable(&page, typeIcons(), 6));
    page.caption(QStringLiteral("Tag icons"));
    page.add(glyphTable(&page, tagIcons(), 7));

    page.caption(QStringLiteral("Tiles: text, selected, tag, long text, file, attachments, other, secret, photo, "
                                "placeholders"));
    // Has no parent until page.add(tiles) below. The tiles are made as children of the page, so
    // they have an owner all the same.
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // Binds a tile and appends it to the strip. The order of the calls is the order named in the
    // caption, so the two have to be changed together.
    auto tile = [&](Tesra it, bool selected, std::optional<QString> picture = std::nullopt) {
        auto* t = new Tile(ctx.thumbs, &page);
        t->bind(std::move(it), selected, std::move(picture));
        tiles->addWidget(t, 0, Qt::AlignVCenter);
    };
    Tesra text = item(ctx, "t", 1);
    text.content = QStringLiteral("hello");
    tile(text, false);
    tile(text, true);
    Tesra json = text;
    json.tags = {QStringLiteral("json")};
    tile(json, false);
    Tesra longText = text;
    // 250 characters against the five of "hello", to bring out the tile for long text.
    longText.content = QString(250, u'x');
    tile(longText, false);
    Tesra file = item(ctx, "f", 1);
    file.kind = Kind::file;
    file.filename = QStringLiteral("a.pdf");
    tile(file, false);
    Tesra attached = text;
    attached.attachments = {Attachment{.id = "1", .name = "a.pdf"}, Attachment{.id = "2", .name = "b.zip"}};
    tile(attached, false);
    Tesra other = item(ctx, "o", 1);
    other.kind = Kind::other;
    tile(other, false);
    Tesra secret = text;
    secret.tags = {QStringLiteral("secret")};
    tile(secret, false);
    Tesra photo = item(ctx, "p", 1);
    photo.kind = Kind::photo;
    // The same photo three times: with a picture that decodes, with no path, and with a path where
    // no file exists.
    tile(photo, false, ctx.picture);
    tile(photo, false);
    tile(photo, false, QStringLiteral("/nonexistent/broken.png"));
    // Waits for the cache to give its answer on the broken path, so that the picture shows the
    // tile after the failed load and not while it is still loading.
    decode(ctx.thumbs, QStringLiteral("/nonexistent/broken.png"), kTileSide);
    tiles->addWidget(new PhotoThumb(ctx.thumbs, std::nullopt, 20, 5, &page), 0, Qt::AlignVCenter);
    tiles->addWidget(new ShortTextGlyph(18, theme::token(&TesraColors::textSecondary), &page), 0, Qt::AlignVCenter);
    tiles->addStretch(1);
    page.add(tiles);

    page.caption(QStringLiteral("Secret badge and meta chips"));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(new SecretBadge(&page));
    for (const char* tag : {"work", "url", "Spreadsheet", "receipt"})
        chips->addWidget(new MetaChip(
            QString::fromLatin1(tag), [] {}, &page));
    chips->addStretch(1);
    page.add(chips);

    page.caption(QStringLiteral("Menu rows (the second hovered)"));
    auto* menu = new QWidget(&page);
    menu->setFixedWidth(240);
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new MenuRow({.label = QStringLiteral("Copy"), .onTap = [] {}, .icon = 0xE09E}, menu));
    auto* hovered =
        new MenuRow({.label = QStringLiteral("Copy as"), .onTap = [] {}, .icon = 0xE0CC, .submenu = true}, menu);
    column->addWidget(hovered);
    column->addWidget(new MenuRow({.label = QStringLiteral("Delete"),
                                   .onTap = [] {},
                                   .icon = 0xE18E,
                                   .color = theme::token(&TesraColors::dangerText)},
                                  menu));
    page.add(menu);
    // The page is shown before the hover is sent, so the enter event reaches a visible row.
    // write() calls show() once more, which changes nothing on a visible widget.
    page.show();
    hoverOver(hovered);
}

// The Context isn't needed here; the parameter is kept so that the function fits the builder type
// in renderItemViews().
void coach(Page& page, Context&) {
    page.caption(QStringLiteral("Coach marks: step 2 of 3, pointing at the scope bar"));
    auto* window = new QWidget(&page);
    // 460 px is the page's 508 px less its two side margins of 24 px.
    window->setFixedSize(460, 440);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* search = new widgets::GhostButton(
        {.label = QStringLiteral("Search everything you copied"), .style = widgets::GhostStyle::active, .onTap = [] {}},
        window);
    column->addWidget(search, 0, Qt::AlignLeft);
    auto* scopes = new QHBoxLayout;
    auto* all = new widgets::GhostButton(
        {.label = QStringLiteral("All"), .size = 28, .style = widgets::GhostStyle::active, .onTap = [] {}}, window);
    auto* vault = new widgets::GhostButton({.label = QStringLiteral("Vault"), .size = 28, .onTap = [] {}}, window);
    scopes->addWidget(all);
    scopes->addWidget(vault);
    scopes->addStretch(1);
    // The scope buttons are wrapped in a widget because a target is a single widget, and the mark
    // should point at the whole bar. setLayout() moves the buttons from the window to this
    // wrapper.
    auto* scopeBar = new QWidget(window);
    scopeBar->setLayout(scopes);
    column->addWidget(scopeBar, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The names given here must match the first string of the steps below. "summon" is not
    // registered, and the picture stops one step short of it.
    auto* targets = new ui::CoachTargets(window);
    targets->set(QStringLiteral("search"), search);
    targets->set(QStringLiteral("scope"), scopeBar);
    page.add(window);
    page.adjustSize();
    page.show();
    // The window is shown and laid out before the marks are created, so the targets already have
    // their final positions and sizes.
    QApplication::processEvents();
    auto* marks = new CoachMarks(
        {.steps =
             {{QStringLiteral("search"), QStringLiteral("Find anything"), QStringLiteral("Type a word."), {}},
              {QStringLiteral("scope"),
               QStringLiteral("History or Vault"),
               QStringLiteral("Switch between everything you copied and what you keep forever."),
               {}},
              {QStringLiteral("summon"), QStringLiteral("Call it anywhere"), QStringLiteral("Press the hotkey."), {}}},
         .onDone = [] {},
         .defaultTopic = QStringLiteral("help.popup")},
        *targets, window);
    marks->show();
    QApplication::processEvents();
    // One tap goes from the first step to the second, the one in the caption. The button is looked
    // up by its object name; if there is none, the marks stay on the first step.
    if (auto* next = marks->findChild<widgets::GhostButton*>(QStringLiteral("coachNext"))) next->tap();
}

} // namespace

// Draws the four pages with one shared clock, memory and cache. `pictures` is declared first and
// so destroyed last: the sample picture stays on disk for as long as the cache exists.
bool renderItemViews(const QDir& out, const TesraColors& colors) {
    QTemporaryDir pictures;
    ManualTime time;
    RowMemory memory;
    ThumbnailCache thumbs;
    Context ctx{time, memory, thumbs, writePicture(pictures)};
    // File name, page width and builder. The widths leave room for the content between margins of
    // 24 px: result rows are 520 px wide, and 520 + 48 = 568.
    const QList<std::tuple<QString, int, std::function<void(Page&, Context&)>>> pages = {
        {QStringLiteral("result-rows"), 568, rows},
        {QStringLiteral("mini-rows"), 380, miniRows},
        {QStringLiteral("item-icons"), 1000, icons},
        {QStringLiteral("coach-marks"), 508, coach},
    };
    bool ok = true;
    for (const auto& [name, width, build] : pages) {
        // A new page for each entry, destroyed at the end of the turn, so its widgets are gone
        // before the objects in `ctx` that they were given.
        Page page(colors, width);
        build(page, ctx);
        // write() comes before `&& ok`, so later pages are still written after a failure.
        ok = write(page, out, name, colors.isDark) && ok;
    }
    return ok;
}

} // namespace tesra::screenshots
