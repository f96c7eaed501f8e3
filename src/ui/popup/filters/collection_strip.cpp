#include "ui/popup/filters/collection_strip.h"

#include "theme/tesra_theme.h"
#include "widgets/rounded_box.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace tesra::ui {

using theme::TesraTheme;

namespace {

constexpr int kChipHeight = 26;
constexpr qreal kIcon = 12;
constexpr qreal kPadX = 9;
constexpr qreal kGap = 5;

QFont labelFont() { return TesraTheme::sans(12, std::nullopt, std::nullopt, 500).font(); }
QFont countFont() { return TesraTheme::mono(10.5).font(); }

} // namespace

CollectionChip::CollectionChip(QWidget* parent) : Hoverable(parent) {
    setObjectName(QStringLiteral("collectionChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CollectionChip::bind(const Collection& collection, int count, std::function<void()> onTap) {
    const QString label = collection.label.toString();
    const bool resized = label != m_label || count != m_count;
    m_icon = collection.icon;
    m_label = label;
    m_tag = collection.tag.toString();
    m_count = count;
    setOnTap(std::move(onTap));
    if (resized) updateGeometry();
    update();
}

QSize CollectionChip::sizeHint() const {
    const qreal width = kPadX + kIcon + kGap + QFontMetricsF(labelFont()).horizontalAdvance(m_label) + kGap +
                        QFontMetricsF(countFont()).horizontalAdvance(QString::number(m_count)) + kPadX;
    return {int(std::ceil(width)), kChipHeight};
}

void CollectionChip::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered()) widgets::paintRoundedBox(p, rect(), height() / 2.0, c.ghostHover);
    const QColor ink = isHovered() ? c.text : c.textSecondary;
    qreal x = kPadX;
    widgets::paintGlyph(p, QRectF(x, (height() - kIcon) / 2, kIcon, kIcon), m_icon, kIcon, ink);
    x += kIcon + kGap;
    p.setFont(labelFont());
    p.setPen(ink);
    const qreal labelWidth = QFontMetricsF(labelFont()).horizontalAdvance(m_label);
    p.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    x += labelWidth + kGap;
    p.setFont(countFont());
    p.setPen(c.hint);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, QString::number(m_count));
}

// One faded edge of the strip: the window's `background` thinning to nothing over the strip's content, so
// chips fade out where they are cut. Clicks pass through to the chips below.
class FadeEdge final : public QWidget {
public:
    FadeEdge(bool left, QWidget* parent) : QWidget(parent), m_left(left) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor solid = TesraTheme::lookup(this).background;
        QColor clear = solid;
        clear.setAlpha(0);
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(0, m_left ? solid : clear);
        fade.setColorAt(1, m_left ? clear : solid);
        QPainter(this).fillRect(rect(), fade);
    }

private:
    bool m_left;
};

HScroll::HScroll(QWidget* parent)
    : QScrollArea(parent), m_fadeLeft(new FadeEdge(true, this)), m_fadeRight(new FadeEdge(false, this)) {
    m_fadeLeft->setObjectName(QStringLiteral("fadeLeft"));
    m_fadeRight->setObjectName(QStringLiteral("fadeRight"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    watchForDrag(viewport());
    // The fades follow the scroll and the content's width, which change without a resize of the strip; placed
    // once the content has laid out its items for that width.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &HScroll::updateFade, Qt::QueuedConnection);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &HScroll::updateFade, Qt::QueuedConnection);
    updateFade();
}

void HScroll::watchForDrag(QWidget* child) { child->installEventFilter(this); }

void HScroll::wheelEvent(QWheelEvent* event) {
    event->accept();
    const QPoint pixels = event->pixelDelta();
    const QPoint delta = pixels.isNull() ? event->angleDelta() : pixels;
    const int step = delta.y() != 0 ? delta.y() : delta.x();
    QScrollBar* bar = horizontalScrollBar();
    if (step == 0 || bar->maximum() <= 0) return;
    // Turning the wheel down (a negative delta) moves the strip on to the right.
    bar->setValue(std::clamp(bar->value() - step, 0, bar->maximum()));
}

void HScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    updateFade();
}

// How much of a child cut by an edge of the viewport still shows (0 when none is cut there).
int HScroll::cutAtEdge(bool left) const {
    const QWidget* content = widget();
    if (!content) return 0;
    const int edge = left ? 0 : viewport()->width();
    int shown = 0;
    for (const QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible()) continue;
        const QRect r(child->mapTo(viewport(), QPoint(0, 0)), child->size());
        if (r.left() < edge && r.right() >= edge) shown = left ? r.right() + 1 : edge - r.left();
    }
    return shown;
}

void HScroll::updateFade() {
    // An edge fades only where there is more to scroll to, and then over the whole of the item it cuts, so the
    // last item never ends in a clean cut through a word that reads as the whole label. On a strip narrower than
    // two fades they meet in the middle.
    const QScrollBar* bar = horizontalScrollBar();
    const int most = width() / 2;
    const auto fadeWidth = [&](bool left, bool more) {
        return more ? std::min(std::max(kFade, cutAtEdge(left)), most) : 0;
    };
    const int leftFade = fadeWidth(true, bar->value() > bar->minimum());
    const int rightFade = fadeWidth(false, bar->value() < bar->maximum());
    m_fadeLeft->setGeometry(0, 0, leftFade, height());
    m_fadeRight->setGeometry(width() - rightFade, 0, rightFade, height());
    m_fadeLeft->setVisible(leftFade > 0);
    m_fadeRight->setVisible(rightFade > 0);
    m_fadeLeft->raise();
    m_fadeRight->raise();
}

bool HScroll::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_pressAt = e->globalPosition().toPoint();
            m_pressOffset = horizontalScrollBar()->value();
            m_dragging = false;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!m_pressAt || !(e->buttons() & Qt::LeftButton)) break;
        const QPoint moved = e->globalPosition().toPoint() - *m_pressAt;
        if (!m_dragging && moved.manhattanLength() >= QApplication::startDragDistance()) m_dragging = true;
        if (m_dragging) {
            horizontalScrollBar()->setValue(m_pressOffset - moved.x());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const bool dragged = m_dragging;
        m_pressAt.reset();
        m_dragging = false;
        if (dragged) return true; // a drag is no click on the chip it began on
        break;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

CollectionStrip::CollectionStrip(std::function<void(const QString&)> onTap, QWidget* parent)
    : HScroll(parent), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("collectionStrip"));
    m_content = new QWidget(this);
    m_content->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(kFade / 2, 0, kFade, 0);
    row->setSpacing(2);
    row->addStretch(1);
    setWidget(m_content);
    m_content->setAutoFillBackground(false);
}

void CollectionStrip::setCounts(const QHash<QString, int>& counts) {
    auto* row = static_cast<QHBoxLayout*>(m_content->layout());
    int used = 0;
    for (const Collection& collection : kCollections) {
        const QString tag = collection.tag.toString();
        if (!counts.contains(tag)) continue;
        if (used == m_chips.size()) {
            auto* chip = new CollectionChip(m_content);
            watchForDrag(chip);
            row->insertWidget(used, chip);
            m_chips.append(chip);
        }
        m_chips[used++]->bind(collection, counts.value(tag), [onTap = m_onTap, tag] { onTap(tag); });
    }
    while (m_chips.size() > used)
        delete m_chips.takeLast();
}

QList<CollectionChip*> CollectionStrip::chips() const { return m_chips; }

} // namespace tesra::ui
