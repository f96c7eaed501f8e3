/*
 * Shows the files of an item in two ways: as rows that can be marked for removal, added or taken
 * out again, and as tiles that can be opened or saved. Both widgets are driven by `bind`, which
 * takes the whole state, compares what it would show with what it showed last and replaces the
 * rows or tiles when they differ. Clicks leave through the action callbacks and change nothing
 * here, so the host updates its state and binds again. Pictures come from a thumbnail cache that
 * is asked while painting and signals when one is ready.
 */
#include "ui/dialogs/editor/attachment_section.h"

#include "models/display_labels.h"
#include "models/files/file_type.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/files/file_row.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "ui/icons/file_icons.h"
#include "ui/tiles/thumbnail_cache.h"
#include "widgets/ghost_button.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tesra::ui::dialogs {

using theme::TesraColors;
using theme::TesraTheme;

namespace {

// Replaces the widgets of a column: old ones leave through the event loop (one of them may be handling the
// click that caused the change).
template <typename W>
void dropAll(QList<W*>& widgets) {
    for (W* w : std::as_const(widgets)) {
        // Hidden at once, because a widget awaiting deletion would otherwise stay on screen until
        // the event loop runs. The callers have already taken it out of its layout.
        w->hide();
        w->deleteLater();
    }
    widgets.clear();
}

} // namespace

// Builds the parts that stay for the widget's lifetime. The row box and the size line are empty
// until the first `bind`.
AttachmentSection::AttachmentSection(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("attachmentSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_rowsBox = new QVBoxLayout;
    m_rowsBox->setSpacing(6);
    column->addLayout(m_rowsBox);
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(12);
    // The handler is read from the member, since the parameter has been moved from by now.
    m_add = new widgets::GhostButton(
        {.icon = DialogGlyphs::attach, .label = QStringLiteral("Add files"), .size = 30, .onTap = m_actions.addFiles},
        this);
    m_add->setObjectName(QStringLiteral("addFiles"));
    addRow->addWidget(m_add);
    m_size = new widgets::TextLabel(
        {}, [](const TesraColors& c) { return TesraTheme::mono(10.5, c.textFaint); }, this);
    m_size->setObjectName(QStringLiteral("attachmentSize"));
    addRow->addWidget(m_size, 1);
    column->addLayout(addRow);
    m_message = new widgets::TextLabel(
        {}, [](const TesraColors& c) { return TesraTheme::sans(11.5, c.warning); }, this);
    m_message->setObjectName(QStringLiteral("attachmentMessage"));
    // Hidden while there is no message, so it takes no room below the button.
    m_message->hide();
    column->addWidget(m_message);
}

// Counts the files that remain: existing ones not marked for removal, by their recorded size, plus
// added ones, by the bytes held. With existing files of 2 MB and 3 MB, the larger one marked, and
// 1 MB added, the total is 3 MB.
qint64 AttachmentSection::totalBytes(const State& state) {
    qint64 total = 0;
    for (const models::Attachment& a : state.existing)
        if (!state.removedIds.contains(a.id)) total += a.size;
    for (const repo::PickedFile& f : state.added)
        total += f.bytes.size();
    return total;
}

void AttachmentSection::bind(const State& state) {
    // One entry per row: id or name, size and look. Having the look in it means that marking or
    // unmarking a file counts as a change.
    QList<std::tuple<QString, qint64, int>> shown;
    for (const models::Attachment& a : state.existing)
        shown.append(
            {a.id, a.size, int(state.removedIds.contains(a.id) ? FileRow::Look::marked : FileRow::Look::kept)});
    for (const repo::PickedFile& f : state.added)
        shown.append({f.name, f.bytes.size(), int(FileRow::Look::added)});
    // Rows survive a bind that alters just the adding flag, the limit or the message; those are
    // refreshed below in any case.
    if (shown != m_shown) {
        m_shown = shown;
        // Must run before `dropAll`, which empties the list this loop walks.
        for (FileRow* row : std::as_const(m_rows))
            m_rowsBox->removeWidget(row);
        dropAll(m_rows);
        for (const models::Attachment& a : state.existing) {
            const bool marked = state.removedIds.contains(a.id);
            // The id is copied into the handler, because the state is a reference that may be gone
            // by the time of the click.
            auto* row = new FileRow(
                a.name, a.size, marked ? FileRow::Look::marked : FileRow::Look::kept,
                [this, id = a.id] { m_actions.toggleRemoved(id); }, this);
            m_rowsBox->addWidget(row);
            row->show();
            m_rows.append(row);
        }
        // Added files are addressed by their position in the list. Removing one shortens the list,
        // so the next `bind` sees a difference and builds rows with new positions, even when two
        // entries have the same name and size.
        for (int i = 0; i < state.added.size(); ++i) {
            auto* row = new FileRow(
                state.added[i].name, state.added[i].bytes.size(), FileRow::Look::added,
                [this, i] { m_actions.removeAdded(i); }, this);
            m_rowsBox->addWidget(row);
            row->show();
            m_rows.append(row);
        }
    }
    m_add->setLabel(state.adding ? QStringLiteral("Adding\u2026") : QStringLiteral("Add files"));
    // Stays true when all existing files are marked for removal, so the line then shows a total of
    // zero against the limit.
    const bool showSize = !state.existing.isEmpty() || !state.added.isEmpty();
    m_size->setText(showSize ? models::humanBytes(totalBytes(state)) + QStringLiteral(" / ") +
                                   models::humanBytes(state.limit)
                             : QString());
    m_message->setText(state.message.value_or(QString()));
    m_message->setVisible(state.message.has_value());
}

QString AttachmentSection::sizeLine() const { return m_size->text(); }

// Visibility is asked relative to this widget, so the answer is right even while the dialog itself
// is not on screen. A message that is present but empty still counts as a message.
std::optional<QString> AttachmentSection::message() const {
    return m_message->isVisibleTo(this) ? std::optional(m_message->text()) : std::nullopt;
}

namespace {

// The 34 px square of a tile: the picture when it is here and decodes, else the type's icon.
class TileThumb final : public QWidget {
public:
    TileThumb(ThumbnailCache& cache, std::optional<QString> picture, QString name, QWidget* parent)
        : QWidget(parent), m_cache(cache), m_picture(std::move(picture)), m_name(std::move(name)) {
        setFixedSize(34, 34);
        if (m_picture) {
            // The signal announces any picture of the cache, so the path is compared before
            // repainting. With `this` as the context the connection ends with the thumb; the cache
            // is held by reference and must outlive it.
            connect(&m_cache, &ThumbnailCache::ready, this, [this](const QString& path) {
                if (path == m_picture) update();
            });
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_picture) {
            // Asks for 3 * 34 = 102, three times the side of the square, which leaves detail for
            // dense screens. While the answer is neither ready nor failed the icon at the end is
            // drawn, and the ready signal brings painting back here.
            const auto thumb = m_cache.request(*m_picture, 3 * 34);
            if (thumb.state == ThumbnailCache::State::ready) {
                const QImage& image = thumb.image;
                // Cropped to fill the square.
                const qreal scale = std::max(34.0 / image.width(), 34.0 / image.height());
                // The larger scale wins, so both sides cover the square. An image of 102 x 51 gets
                // max(0.33, 0.67), is drawn at 68 x 34 from x = 17 - 34 = -17, and loses 17 px on
                // the left and right to the clip.
                const QSizeF drawn(image.width() * scale, image.height() * scale);
                QPainterPath clip;
                clip.addRoundedRect(rect(), 10, 10);
                p.setClipPath(clip);
                p.drawImage(QRectF(QPointF(17, 17) - QPointF(drawn.width(), drawn.height()) / 2, drawn), image);
                return;
            }
            // A picture that failed to decode gets its file icon at 17, a little smaller than the
            // 18 used below.
            if (thumb.state == ThumbnailCache::State::failed) {
                widgets::paintGlyph(p, rect(), fileIconFor(m_name), 17, c.textSecondary);
                return;
            }
        }
        // Reached by files without a picture to show and by pictures still loading.
        widgets::paintGlyph(p, rect(), fileIconFor(m_name), 18, c.textSecondary);
    }

private:
    ThumbnailCache& m_cache;
    std::optional<QString> m_picture;
    QString m_name;
};

// One file with its thumb, name and size. Without a local path it says it is loading and has no
// buttons; it does not change afterwards, and `AttachmentTiles::bind` replaces it once the path is
// known.
class AttachmentTile final : public QWidget {
public:
    AttachmentTile(ThumbnailCache& cache, const models::Attachment& a, const std::optional<QString>& path,
                   const AttachmentTiles::Actions& actions, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("attachmentTile"));
        setAccessibleName(a.name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(12);
        // Both are needed: a file on disk and a type that can be displayed. Otherwise the thumb
        // gets no path and does not ask the cache.
        const bool picture = path && files::isDisplayableImageFile(a.name, a.mime);
        row->addWidget(new TileThumb(cache, picture ? path : std::nullopt, a.name, this));
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        auto* name = new widgets::TextLabel(
            a.name, [](const TesraColors& c) { return TesraTheme::sans(12.5, c.text, {}, 500); }, this);
        // A long name is cut short rather than pushing the buttons out of the row.
        name->setOverflow(widgets::TextLabel::Overflow::elide);
        auto* sub = new widgets::TextLabel(
            path ? models::humanBytes(a.size) : QStringLiteral("Loading\u2026"),
            [](const TesraColors& c) { return TesraTheme::mono(10.5, c.textFaint); }, this);
        sub->setObjectName(QStringLiteral("attachmentTileSub"));
        text->addWidget(name);
        text->addWidget(sub);
        row->addLayout(text, 1);
        if (path) {
            // The action and the attachment are copied into the handler, as both arrive by
            // reference and the tile does not store them.
            auto* open = new widgets::GhostIconButton({.icon = DialogGlyphs::openExternal,
                                                       .onTap = [open = actions.open, a] { open(a); },
                                                       .size = 28,
                                                       .iconSize = 14,
                                                       .tooltip = QStringLiteral("Open")},
                                                      this);
            open->setObjectName(QStringLiteral("attachmentOpen"));
            auto* save = new widgets::GhostIconButton({.icon = DialogGlyphs::download,
                                                       .onTap = [save = actions.save, a] { save(a); },
                                                       .size = 28,
                                                       .iconSize = 14,
                                                       .tooltip = QStringLiteral("Save to device")},
                                                      this);
            save->setObjectName(QStringLiteral("attachmentSave"));
            row->addWidget(open);
            row->addWidget(save);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        widgets::paintRoundedBox(p, rect(), 14, TesraTheme::lookup(this).inset);
    }
};

} // namespace

// Starts with an empty column; tiles appear with the first `bind`.
AttachmentTiles::AttachmentTiles(ThumbnailCache& cache, Actions actions, QWidget* parent)
    : QWidget(parent), m_cache(cache), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("attachmentTiles"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
}

void AttachmentTiles::bind(const repo::TesraRepo& repo, const models::Tesra& item) {
    // The path is part of the comparison, so a file that arrives turns its entry from none to a
    // path and the tiles are rebuilt, now with size and buttons.
    QList<std::pair<models::Attachment, std::optional<QString>>> shown;
    for (const models::Attachment& a : item.attachments)
        shown.append({a, repo.attachmentPath(item, a.id)});
    // An equal list leaves the tiles alone, so repeated binds neither flicker nor lose the
    // keyboard focus on a button.
    if (shown == m_shown) return;
    m_shown = shown;
    for (QWidget* tile : std::as_const(m_tiles))
        m_column->removeWidget(tile);
    dropAll(m_tiles);
    for (const auto& [a, path] : shown) {
        auto* tile = new AttachmentTile(m_cache, a, path, m_actions, this);
        m_column->addWidget(tile);
        // Needed when this widget is already visible, since children added later start hidden.
        tile->show();
        m_tiles.append(tile);
    }
}

} // namespace tesra::ui::dialogs
