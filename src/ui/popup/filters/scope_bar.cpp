/*
 * Draws the two-segment scope switch and reports clicks on it. A click only calls `onChange` with
 * the segment's scope; the fill moves when the owner answers with setScope(), which stores the
 * scope and updates both segments together. The bar paints the track, and the segments paint
 * themselves on top of it.
 */
#include "ui/popup/filters/scope_bar.h"

#include "theme/tesra_theme.h"
#include "widgets/rounded_box.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tesra::ui {

using theme::TesraTheme;

namespace {
constexpr int kHeight = 28;
constexpr int kInset = 3;
QFont segmentFont() { return TesraTheme::mono(11, std::nullopt, std::nullopt, std::nullopt, 600).font(); }
} // namespace

ScopeSegment::ScopeSegment(QString label, std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent), m_label(std::move(label)) {
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ScopeSegment::setCurrent(bool current) {
    m_current = current;
    update();
}

QSize ScopeSegment::sizeHint() const {
    // The height is 28 - 2 * 3 = 22, so with the layout's margins of 3 above and below the bar
    // comes to 28.
    return {widgets::paddedTextSize(segmentFont(), m_label, 12, 0).width(), kHeight - 2 * kInset};
}

void ScopeSegment::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_current) widgets::paintRoundedBox(p, rect(), 8, c.selectedFill);
    p.setFont(segmentFont());
    // Being current wins over being hovered, so the filled segment keeps its ink under the mouse.
    p.setPen(m_current ? c.selectedText : (isHovered() ? c.text : c.textMuted));
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

ScopeBar::ScopeBar(std::function<void(models::Scope)> onChange, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scopeBar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(2);
    // Each segment's lambda holds its own copy of `onChange`, since both need it.
    m_all = new ScopeSegment(
        QStringLiteral("All"), [onChange] { onChange(models::Scope::all); }, this);
    m_all->setObjectName(QStringLiteral("scopeAll"));
    m_vault = new ScopeSegment(
        QStringLiteral("Vault"), [onChange] { onChange(models::Scope::vault); }, this);
    m_vault->setObjectName(QStringLiteral("scopeVault"));
    row->addWidget(m_all);
    row->addWidget(m_vault);
    // Segments start out not current, so without this call neither would be filled although
    // `m_scope` already says `all`. It needs both segments to exist.
    setScope(models::Scope::all);
}

void ScopeBar::setScope(models::Scope scope) {
    m_scope = scope;
    m_all->setCurrent(scope == models::Scope::all);
    m_vault->setCurrent(scope == models::Scope::vault);
}

// Every scope other than `all` answers with the Vault segment.
ScopeSegment* ScopeBar::segment(models::Scope scope) const { return scope == models::Scope::all ? m_all : m_vault; }

void ScopeBar::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    widgets::paintRoundedBox(p, rect(), 10, c.isDark ? c.surface : c.sunken);
}

} // namespace tesra::ui
