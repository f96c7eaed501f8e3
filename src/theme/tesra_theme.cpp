#include "theme/tesra_theme.h"

#include "theme/input_focus_ring.h"
#include "theme/stock_theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QTextEdit>
#include <QWidget>

#include <stdexcept>

namespace tesra::theme {

QEvent::Type ThemeChangeEvent::eventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

TesraTheme::TesraTheme(QWidget* root, const TesraColors& colors) : QObject(root), m_root(root), m_colors(&colors) {
    Q_ASSERT(root);
    applyToRoot();
    qApp->installEventFilter(this);
}

bool TesraTheme::eventFilter(QObject* watched, QEvent* event) {
    // Qt 6.4 style sheets derive a text input's placeholder colour from its text colour; placeholders must be
    // `hint`, so they are set again each time such an input is polished or the set changes. The same inputs get
    // the focused outline the sheet cannot draw. An input polished before it was placed under a provider (a dialog
    // built first and put into its window later) gets them when it is shown.
    if (event->type() != QEvent::Polish && event->type() != ThemeChangeEvent::eventType() &&
        event->type() != QEvent::Show)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                       qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w);
    if (!input || providerOf(w) != this) return false;
    // Only these roles; the rest keeps following the root. The selection colours are among them because such an
    // input does not inherit them either: its selection came out in the style's default blue.
    QPalette pal;
    pal.setColor(QPalette::PlaceholderText, m_colors->hint);
    pal.setColor(QPalette::Text, m_colors->text);
    pal.setColor(QPalette::Highlight, m_colors->accent);
    pal.setColor(QPalette::HighlightedText, m_colors->onAccent);
    w->setPalette(pal);
    InputFocusRing::attach(w);
    return false;
}

QWidget* TesraTheme::root() const { return m_root.data(); }

void TesraTheme::setColors(const TesraColors& colors, bool crossFade) {
    if (&colors == m_colors) return;
    if (crossFade) startCrossFade();
    m_colors = &colors;
    applyToRoot();
    if (m_root) {
        const auto widgets = m_root->findChildren<QWidget*>();
        ThemeChangeEvent event;
        QCoreApplication::sendEvent(m_root, &event);
        for (QWidget* w : widgets) {
            QCoreApplication::sendEvent(w, &event);
            w->update();
        }
        m_root->update();
    }
    emit colorsChanged(colors);
}

void TesraTheme::startCrossFade() {
    if (!m_root || !m_root->isVisible() || m_root->size().isEmpty()) return;
    auto* veil = new QLabel(m_root);
    veil->setObjectName(QStringLiteral("themeCrossFade"));
    veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    veil->setPixmap(m_root->grab());
    veil->setGeometry(m_root->rect());
    auto* opacity = new QGraphicsOpacityEffect(veil);
    veil->setGraphicsEffect(opacity);
    veil->show();
    veil->raise();
    auto* fade = new QPropertyAnimation(opacity, "opacity", veil);
    fade->setDuration(kCrossFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, veil, &QObject::deleteLater);
    fade->start();
}

void TesraTheme::applyToRoot() {
    if (!m_root) return;
    materialThemeFor(*m_colors).applyTo(m_root);
}

TesraTheme* TesraTheme::providerOf(const QWidget* widget) {
    for (auto* w = widget; w; w = w->parentWidget()) {
        if (auto* theme = w->findChild<TesraTheme*>(QString(), Qt::FindDirectChildrenOnly)) return theme;
    }
    return nullptr;
}

const TesraColors& TesraTheme::of(const QWidget* widget) {
    if (auto* theme = providerOf(widget)) return theme->colors();
    throw std::logic_error("TesraTheme::of: the widget has no TesraTheme above it");
}

const TesraColors& TesraTheme::lookup(const QWidget* widget) {
    auto* theme = providerOf(widget);
    return theme ? theme->colors() : TesraColors::light();
}

bool TesraTheme::isMobileOf(const QWidget*) { return false; }

TextStyle TesraTheme::sans(qreal size, std::optional<QColor> color, std::optional<qreal> height, int weight) {
    return TextStyle{.families = sansFamilies(), .size = size, .weight = weight, .color = color, .height = height};
}

TextStyle TesraTheme::mono(qreal size, std::optional<QColor> color, std::optional<qreal> height,
                           std::optional<qreal> letterSpacing, int weight) {
    return TextStyle{.families = monoFamilies(),
                     .size = size,
                     .weight = weight,
                     .color = color,
                     .height = height,
                     .letterSpacing = letterSpacing};
}

TextStyle TesraTheme::kicker(QColor color, qreal size) {
    return TextStyle{
        .families = monoFamilies(), .size = size, .weight = 500, .color = color, .letterSpacing = 0.14 * size};
}

TextStyle TesraTheme::headline(QColor color, qreal size, std::optional<qreal> height,
                               std::optional<qreal> letterSpacing, int weight) {
    // Large headlines sit tighter: a shorter line and negative tracking that grows with the size.
    const qreal h = height.value_or(size >= 30 ? 1.05 : 1.2);
    const qreal spacing = letterSpacing.value_or(size >= 48 ? size * -0.045 : size * -0.03);
    return TextStyle{.families = headlineFamilies(),
                     .size = size,
                     .weight = weight,
                     .color = color,
                     .height = h,
                     .letterSpacing = spacing};
}

TextStyle TesraTheme::label(QColor color) {
    return TextStyle{.families = monoFamilies(), .size = 10, .weight = 600, .color = color, .letterSpacing = 0.8};
}

} // namespace tesra::theme
