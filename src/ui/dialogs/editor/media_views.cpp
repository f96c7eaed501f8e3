/*
 * Paints the ways an item's main content can appear: a masked secret, its revealed text, a picture
 * or a file card. The owner passes callbacks at construction and pushes content in through
 * `setText` or `bind`. The image well stores only a path and a loading flag and works out its look
 * from these and the thumbnail cache whenever it is measured or painted. The cache's ready signal
 * makes it measure and paint again. Colours behind the content are looked up from the theme at
 * each paint.
 */
#include "ui/dialogs/editor/media_views.h"

#include "models/display_labels.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "ui/dialogs/shared/dialog_parts.h"
#include "ui/icons/file_icons.h"
#include "ui/tiles/thumbnail_cache.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace tesra::ui::dialogs {

using theme::TesraColors;
using theme::TesraTheme;

namespace {

constexpr qreal kBoxRadius = 18;
constexpr int kPlaceholderHeight = 180;

// A filled rounded box behind a widget's children.
class FilledBox final : public QWidget {
public:
    FilledBox(QColor TesraColors::*fill, qreal radius, QWidget* parent)
        : QWidget(parent), m_fill(fill), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        widgets::paintRoundedBox(p, rect(), m_radius, TesraTheme::lookup(this).*m_fill);
    }

private:
    // A pointer to a member, not a colour: each paint reads it from the theme in force, so no
    // colour is kept that could go stale.
    QColor TesraColors::*m_fill;
    qreal m_radius;
};

} // namespace

SecretMasked::SecretMasked(std::function<void()> onReveal, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("secretMasked"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(new widgets::GlyphView(DialogGlyphs::eyeOff, 15, theme::token(&TesraColors::secretIcon), this));
    // The dots are a fixed text. This widget is never given the secret, so neither its text nor
    // its length shows here.
    auto* mask = new widgets::TextLabel(
        QStringLiteral("\u2022\u2022\u2022\u2022 \u2022\u2022\u2022\u2022 \u2022\u2022\u2022\u2022"),
        [](const TesraColors& c) { return TesraTheme::mono(13, c.secretText, {}, 1.4); }, this);
    mask->setObjectName(QStringLiteral("secretMask"));
    row->addWidget(mask, 1);
    auto* reveal = sectionButton(DialogGlyphs::eye, QStringLiteral("Reveal"), 28, std::move(onReveal), this);
    reveal->setObjectName(QStringLiteral("revealSecret"));
    row->addWidget(reveal);
}

void SecretMasked::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    widgets::paintRoundedBox(p, rect(), kBoxRadius, c.secretBg);
}

SecretRevealed::SecretRevealed(std::function<void()> onHide, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("secretRevealed"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* hide = sectionButton(DialogGlyphs::eyeOff, QStringLiteral("Hide"), 26, std::move(onHide), nullptr);
    hide->setObjectName(QStringLiteral("hideSecret"));
    column->addWidget(labelRow(QStringLiteral("Secret"), {hide}, this));
    auto* box = new FilledBox(&TesraColors::secretBg, kBoxRadius, this);
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(14, 10, 14, 10);
    m_text = readOnlyText(12.5, theme::token(&TesraColors::text), box);
    m_text->setObjectName(QStringLiteral("secretText"));
    // The box is at most 140 high: 120 for the text and 10 for each of the upper and lower
    // margins. Longer text scrolls inside.
    m_text->setMaximumHeight(140 - 20);
    inside->addWidget(m_text);
    column->addWidget(box);
}

// Text that is absent shows as an ellipsis. Setting equal text again is skipped because it would
// reset the reader's selection and scroll position.
void SecretRevealed::setText(const std::optional<QString>& text) {
    const QString shown = text.value_or(QStringLiteral("\u2026"));
    if (m_text->toPlainText() != shown) m_text->setPlainText(shown);
}

ImageWell::ImageWell(ThumbnailCache& cache, QWidget* parent) : QWidget(parent), m_cache(cache) {
    setObjectName(QStringLiteral("imageWell"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without this flag layouts would not ask `heightForWidth`, and the well could not follow the
    // picture's proportions.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    // Loops until stopped; each tick only asks for a repaint, which reads the current angle.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_cache, &ThumbnailCache::ready, this, [this](const QString& path) {
        // The cache announces other pictures too, so only the bound path counts. The geometry is
        // updated because the height may go from the placeholder's to the picture's.
        if (m_path == path) {
            updateGeometry();
            update();
        }
    });
}

void ImageWell::bind(std::optional<QString> path, bool loading) {
    m_path = std::move(path);
    m_loading = loading;
    // `look` reads the path and the flag, so both must be stored first. Starting an animation that
    // already runs does nothing, so binding again while loading does not make the ring jump.
    if (look() == Look::loading)
        m_spin->start();
    else
        m_spin->stop();
    updateGeometry();
    update();
}

QImage ImageWell::picture() const {
    if (!m_path) return {};
    return m_cache.request(*m_path, kDecodeWidth).image;
}

// A path takes precedence over the loading flag, which matters only while there is no path. A path
// whose thumbnail is neither ready nor pending gives the placeholder.
ImageWell::Look ImageWell::look() const {
    if (m_path) {
        const auto thumb = m_cache.request(*m_path, kDecodeWidth);
        if (thumb.state == ThumbnailCache::State::ready) return Look::picture;
        // The file is here and being decoded: the ring, like a fetch.
        if (thumb.state == ThumbnailCache::State::pending) return Look::loading;
        return Look::placeholder;
    }
    return m_loading ? Look::loading : Look::placeholder;
}

QSize ImageWell::sizeHint() const { return {400, heightForWidth(400)}; }

int ImageWell::heightForWidth(int width) const {
    const QImage image = look() == Look::picture ? picture() : QImage();
    // This also covers a ready thumbnail with no image, and keeps the division below away from a
    // zero width.
    if (image.isNull()) return kPlaceholderHeight;
    const qreal inner = width - 2 * 12.0;
    // The factor stops at 1, so a small picture is never enlarged. At width 400 the inner width is
    // 376: an image of 752 by 400 is halved to 200 high, and the margins make it 224, if the
    // maximum allows.
    const qreal fitted = image.height() * std::min<qreal>(1.0, inner / image.width());
    return int(std::ceil(std::min<qreal>(fitted, kMaxHeight - 24) + 24));
}

void ImageWell::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const Look now = look();
    if (now == Look::picture) {
        widgets::paintRoundedBox(p, rect(), kBoxRadius, c.inset);
        const QImage image = picture();
        const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
        QSizeF size = image.size();
        // The bounds are the smaller of the area and the image on each side, so the picture
        // shrinks to fit but never grows. In an area of 376 by 200, an image of 100 by 50 keeps
        // its size and is centred.
        size.scale(area.size().boundedTo(image.size()), Qt::KeepAspectRatio);
        const QRectF target(area.center() - QPointF(size.width(), size.height()) / 2, size);
        QPainterPath clip;
        clip.addRoundedRect(target, 10, 10);
        // Set after the background is painted, so that only the picture's own corners are rounded
        // by it.
        p.setClipPath(clip);
        p.drawImage(target, image);
        return;
    }
    widgets::paintRoundedBox(p, rect(), kBoxRadius, c.imageWell, c.border);
    const QPointF centre = QRectF(rect()).center();
    if (now == Look::loading) {
        constexpr qreal ring = 22;
        QPen pen(c.accent, 2.4);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF box(centre - QPointF(ring, ring) / 2, QSizeF(ring, ring));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise when positive. The minus
        // sign turns the ring clockwise: 90 degrees becomes -1440.
        const int start = int(-m_spin->currentValue().toReal() * 16);
        // Half the pen's width is taken off each side to keep the stroke inside the ring's box.
        // The arc spans 270 degrees, and the open quarter makes the turning visible.
        p.drawArc(box.adjusted(1.2, 1.2, -1.2, -1.2), start, 270 * 16);
        return;
    }
    widgets::paintGlyph(p, QRectF(centre - QPointF(20, 20), QSizeF(40, 40)), DialogGlyphs::image, 40, c.imageWellIcon);
}

FileCard::FileCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fileCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    row->addSpacing(52 + 14); // the tile, painted; spacers get no layout spacing of their own
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    m_name = new widgets::TextLabel(
        {}, [](const TesraColors& c) { return TesraTheme::sans(13, c.text, {}, 500); }, this);
    m_name->setObjectName(QStringLiteral("fileCardName"));
    m_meta = new widgets::TextLabel(
        {}, [](const TesraColors& c) { return TesraTheme::mono(11.5, c.textFaint); }, this);
    m_meta->setObjectName(QStringLiteral("fileCardMeta"));
    m_meta->setOverflow(widgets::TextLabel::Overflow::elide);
    text->addStretch(1);
    text->addWidget(m_name);
    text->addWidget(m_meta);
    text->addStretch(1);
    row->addLayout(text, 1);
    // The tile's 52 plus the margins of 14 above and below.
    setMinimumHeight(52 + 28);
}

void FileCard::bind(const models::Tesra& item) {
    m_fileName = item.filename;
    // Two lines at most: a long name is cut to what two lines hold.
    QString name = item.filename.value_or(QStringLiteral("file"));
    // A name of 120 units stays whole; one of 121 becomes 119 and the ellipsis, 120 again.
    if (name.size() > 120) name = name.first(119) + u'\u2026';
    m_name->setText(name);
    QString meta = models::humanBytes(item.byteSize);
    if (item.device && !item.device->isEmpty()) meta += QStringLiteral(" \u00b7 ") + *item.device;
    m_meta->setText(meta);
    // The icon is painted by the card itself from the stored file name, so new label texts alone
    // would not redraw it.
    update();
}

void FileCard::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    widgets::paintRoundedBox(p, rect(), kBoxRadius, c.inset);
    // The left edge matches the row's margin, over the space reserved in the constructor. A card
    // 80 high puts the tile at 14 from the top; a taller one keeps it centred.
    const QRectF tile(14, (height() - 52) / 2.0, 52, 52);
    widgets::paintRoundedBox(p, tile, 10, c.surface, c.border);
    widgets::paintGlyph(p, tile, fileIconFor(m_fileName), 26, c.textSecondary);
}

} // namespace tesra::ui::dialogs
