/*
 * Supplies the building blocks for settings panes: text styles, labels, buttons, rows, and small
 * widgets painted with theme colours. Styles are functions of the colour set, so a colour is
 * picked when the style is applied and not when the widget is built. The row builders create the
 * layouts and hand back pointers through which a pane adds controls or changes text later. The
 * painted widgets look up the theme on each paint. The segmented control reports clicks but leaves
 * the choice to its owner, and a last helper scrolls a widget into view after its layout has
 * changed.
 */
#include "ui/settings/settings_blocks.h"

#include "theme/gaps.h"
#include "theme/tesra_theme.h"
#include "widgets/bullet_echo_style.h"
#include "widgets/glyph_view.h"
#include "widgets/rounded_box.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tesra::ui::settings {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostButton;
using widgets::GhostStyle;
using widgets::TextLabel;

widgets::TextLabel::StyleFn labelStyle() {
    return [](const TesraColors& c) { return TesraTheme::sans(13, c.text); };
}

widgets::TextLabel::StyleFn captionStyle() {
    return [](const TesraColors& c) { return TesraTheme::sans(11.5, c.textSecondary, 1.4); };
}

// Takes a pointer to a colour member instead of a colour, so the same style gives the matching
// shade for whichever colour set it is called with.
widgets::TextLabel::StyleFn monoStyle(qreal size, QColor TesraColors::*color) {
    return [size, color](const TesraColors& c) { return TesraTheme::mono(size, c.*color); };
}

// The parent owns the label. An empty name leaves the object name unset.
TextLabel* textLabel(const QString& text, TextLabel::StyleFn style, QWidget* parent, const QString& name) {
    auto* label = new TextLabel(text, std::move(style), parent);
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

QWidget* paneTitle(const QString& title, const QString& helpKey, const widgets::HelpLinks& help, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(10);
    row->addWidget(textLabel(
        title, [](const TesraColors& c) { return TesraTheme::headline(c.text, 22); }, box,
        QStringLiteral("paneTitle")));
    auto* link = new widgets::LearnMore(helpKey, help, QStringLiteral("Learn more"), 11.5, box);
    link->setObjectName(QStringLiteral("learnMore"));
    // Aligned to the bottom so that the small link sits near the foot of the much larger title.
    // The stretch after it keeps both at the left.
    row->addWidget(link, 0, Qt::AlignBottom);
    row->addStretch(1);
    return box;
}

QWidget* sectionLabel(const QString& text, QWidget* parent) {
    auto* label = textLabel(
        text.toUpper(), [](const TesraColors& c) { return TesraTheme::kicker(c.textFaint, 10); }, parent,
        QStringLiteral("sectionLabel"));
    // More room above than below, so the heading reads as part of the rows that follow it.
    label->setContentsMargins(0, 18, 0, 2);
    return label;
}

GhostButton* settingsButton(const QString& label, std::optional<widgets::Glyph> icon, std::function<void()> onTap,
                            bool accent, bool danger, QWidget* parent) {
    // Accent is tested first, so a button asked to be both accent and danger comes out as the
    // primary one, without danger styling.
    if (accent)
        return new widgets::PrimaryButton({.icon = icon, .label = label, .onTap = std::move(onTap), .height = 30},
                                          parent);
    return new GhostButton({.icon = icon,
                            .label = label,
                            .size = 28,
                            .style = danger ? GhostStyle::danger : GhostStyle::ghost,
                            .onTap = std::move(onTap),
                            .iconSize = 13},
                           parent);
}

QLineEdit* passphraseInput(const QString& hint, QWidget* parent, const QString& name) {
    auto* field = new QLineEdit(parent);
    if (!name.isEmpty()) field->setObjectName(name);
    field->setPlaceholderText(hint);
    // Input methods treat it as sensitive: no predictions, no corrections, no capitals of their own.
    widgets::hideTyping(field);
    return field;
}

namespace {

constexpr int kLeadingIcon = 17;
constexpr int kLeadingGap = 10;

// The leading icon, at the top beside a block's first line.
widgets::GlyphView* leadingGlyph(widgets::Glyph icon, QWidget* parent) {
    auto* glyph = new widgets::GlyphView(icon, kLeadingIcon, theme::token(&TesraColors::textSecondary), parent);
    glyph->setObjectName(QStringLiteral("leadingIcon"));
    return glyph;
}

} // namespace

// Takes over the content: it becomes a child of the new box and lives as long as that box does.
// The icon keeps its width and the content gets the rest.
QWidget* withLeadingIcon(widgets::Glyph icon, QWidget* content, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(leadingGlyph(icon, box), 0, Qt::AlignTop);
    line->addSpacing(kLeadingGap);
    content->setParent(box);
    line->addWidget(content, 1);
    return box;
}

PlainRow plainRow(const QString& label, const std::optional<QString>& caption, bool last, QWidget* parent,
                  std::optional<widgets::Glyph> leading) {
    PlainRow out;
    // Created without a parent, then handed to the SettingsRow at the end, once its layouts are in
    // place.
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    // A layout of its own for the icon and the text column, so that the 12 pixel spacing of the
    // outer line applies only between the text and the controls on the right.
    auto* lead = new QHBoxLayout;
    lead->setSpacing(0);
    if (leading) {
        lead->addWidget(leadingGlyph(*leading, content), 0, Qt::AlignTop);
        lead->addSpacing(kLeadingGap);
    }
    out.column = new QVBoxLayout;
    out.column->setSpacing(3);
    out.label = textLabel(label, labelStyle(), content, QStringLiteral("rowLabel"));
    out.column->addWidget(out.label);
    // A caption label exists only when a caption was passed. An empty string still creates one,
    // unlike nullopt.
    if (caption) {
        out.caption = textLabel(*caption, captionStyle(), content, QStringLiteral("rowCaption"));
        out.column->addWidget(out.caption);
    }
    lead->addLayout(out.column, 1);
    line->addLayout(lead, 1);
    // Left empty for the caller, who adds the row's controls here. The text column takes the
    // stretch, which keeps them at the right edge.
    out.right = new QHBoxLayout;
    out.right->setSpacing(8);
    line->addLayout(out.right);
    out.row = new widgets::SettingsRow(content, last, parent);
    return out;
}

// A plain row without caption or icon whose right side holds one text. The label is returned with
// the row so that the caller can update the value later.
ValueRow valueRow(const QString& label, const QString& value, bool last, QWidget* parent) {
    PlainRow row = plainRow(label, std::nullopt, last, parent);
    auto* text = textLabel(value, monoStyle(11.5, &TesraColors::textSecondary), row.row, QStringLiteral("rowValue"));
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row.right->addWidget(text);
    return {row.row, text};
}

// ---- AccentLink ----

AccentLink::AccentLink(QString text, std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent), m_text(std::move(text)), m_color(theme::token(&TesraColors::accent)) {
    setOnTap(std::move(onTap));
    // The link takes exactly its size hint, so the clickable area does not grow with the layout
    // around it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The underline depends on the hover state, so a change of it needs a repaint.
    connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
}

void AccentLink::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    // The size hint is measured from the text, so the layout must be told to ask again. A repaint
    // alone would leave the new text in the old width.
    updateGeometry();
    update();
}

void AccentLink::setColor(theme::ColorFn color) {
    m_color = std::move(color);
    // A repaint is enough here, as the colour has no part in the size.
    update();
}

QSize AccentLink::sizeHint() const {
    // Must use the same font as paintEvent, or the text would no longer fit the fixed size. The
    // underline is left out of the measurement.
    return widgets::paddedTextSize(TesraTheme::sans(11.5, std::nullopt, std::nullopt, 500).font(), m_text, 0, 2);
}

void AccentLink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFont font = TesraTheme::sans(11.5, std::nullopt, std::nullopt, 500).font();
    font.setUnderline(isHovered());
    p.setFont(font);
    p.setPen(m_color(TesraTheme::lookup(this)));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

// ---- Segmented ----

namespace {

// Only the colour depends on the selection. Size and weight stay the same, so a segment keeps its
// width when it is picked.
theme::TextStyle segmentStyle(const TesraColors& c, bool selected) {
    return TesraTheme::mono(11, selected ? c.text : c.textSecondary, std::nullopt, 0.4, 600);
}

class Segment final : public widgets::Hoverable {
public:
    // Keeps no selection state of its own: the callback is asked on each paint, so the parent's
    // index stays the single source.
    Segment(QString label, std::function<bool()> selected, QWidget* parent)
        : Hoverable(parent), m_label(std::move(label)), m_selected(std::move(selected)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
    }
    QSize sizeHint() const override {
        // Any colour set would do, since only the font is used for measuring.
        return widgets::paddedTextSize(segmentStyle(TesraColors::light(), true).font(), m_label, 10, 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TesraColors& c = TesraTheme::lookup(this);
        const bool selected = m_selected();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Selection wins over hover, so the selected segment does not change under the pointer.
        if (selected) {
            widgets::paintRoundedBox(p, rect(), 6, c.surfaceRaised, c.border);
        } else if (isHovered()) {
            widgets::paintRoundedBox(p, rect(), 6, c.ghostHover);
        }
        const theme::TextStyle style = segmentStyle(c, selected);
        p.setFont(style.font());
        p.setPen(*style.color);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    std::function<bool()> m_selected;
};

class Track final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const TesraColors& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, rect(), 8, c.isDark ? c.inset : c.track);
    }
};

} // namespace

// Each segment captures its own index by value, for the selection test as well as the click. No
// callback runs while the control is built, so the starting index is not reported.
Segmented::Segmented(QStringList labels, int selected, std::function<void(int)> onChange, QWidget* parent)
    : QWidget(parent), m_labels(std::move(labels)), m_selected(selected), m_onChange(std::move(onChange)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* track = new Track(this);
    outer->addWidget(track);
    auto* row = new QHBoxLayout(track);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (int i = 0; i < m_labels.size(); ++i) {
        auto* segment = new Segment(
            m_labels[i], [this, i] { return m_selected == i; }, track);
        segment->setObjectName(QStringLiteral("segment%1").arg(i));
        segment->setOnTap([this, i] { click(i); });
        row->addWidget(segment);
        m_segments.append(segment);
    }
}

// Changes the display without calling onChange, so an owner may call it from inside that callback
// without a loop. An index that matches no segment, such as -1, leaves none highlighted.
void Segmented::setSelected(int index) {
    if (index == m_selected) return;
    m_selected = index;
    // Repaints them all, because the old segment has to lose its highlight as the new one gains
    // it.
    for (QWidget* segment : m_segments)
        segment->update();
}

// Only reports the click. The highlight moves when the owner answers with setSelected, so a choice
// it ignores leaves the display unchanged. A click on the selected segment is reported too.
void Segmented::click(int index) {
    if (m_onChange) m_onChange(index);
}

// ---- StatusLine ----

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(6);
    m_icon = new widgets::GlyphView(SettingsGlyphs::done, 13, theme::token(&TesraColors::textSecondary), this);
    row->addWidget(m_icon);
    m_text = textLabel({}, monoStyle(11, &TesraColors::textSecondary), this, QStringLiteral("statusText"));
    row->addWidget(m_text, 1);
    m_trailing = new QHBoxLayout;
    row->addLayout(m_trailing);
    // Takes no space in the pane until setStatus brings a text.
    setVisible(false);
}

void StatusLine::setStatus(const QString& text, bool running, bool failed) {
    m_running = running;
    // Running outranks failed: with both flags true the line shows the running icon in the accent
    // colour, and the text keeps its normal colour.
    m_failed = failed && !running;
    m_text->setText(text);
    m_text->setStyle(monoStyle(11, m_failed ? &TesraColors::dangerText : &TesraColors::textSecondary));
    m_icon->setGlyph(running ? SettingsGlyphs::running : m_failed ? SettingsGlyphs::failed : SettingsGlyphs::done);
    m_icon->setColor(theme::token(running    ? &TesraColors::accent
                                  : m_failed ? &TesraColors::dangerText
                                             : &TesraColors::success));
    // An empty text hides the whole line, including whatever was added to the trailing layout.
    setVisible(!text.isEmpty());
}

QString StatusLine::text() const { return m_text->text(); }

// ---- InlinePanel ----

InlinePanel::InlinePanel(QWidget* parent) : QWidget(parent) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 10, 12, 10);
    m_column->setSpacing(8);
}

// Paints only the box behind the content. The margins set in the constructor keep the children
// clear of its rounded corners.
void InlinePanel::paintEvent(QPaintEvent*) {
    const TesraColors& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    widgets::paintRoundedBox(p, rect(), 10, c.sunken, c.border);
}

// ---- keepInSight ----

void keepInSight(QWidget* w) {
    QScrollArea* area = nullptr;
    // Climbs the parents and stops at the nearest scroll area, so with nested areas only the
    // innermost one scrolls.
    for (QWidget* p = w->parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<QScrollArea*>(p);
    // Nothing to do outside a scroll area or for a widget hidden within it. The test is relative
    // to the area, so it also holds while the window itself is not yet shown.
    if (!area || !w->isVisibleTo(area)) return;
    // Laid out now, from `w` up to the scrolled page, and the page given its new height: each holder takes the
    // change only at its turn in the event loop, and the area would scroll to where `w` stood before it.
    for (QWidget* p = w; p && p != area->viewport(); p = p->parentWidget())
        if (p->layout()) p->layout()->activate();
    // Sent directly, not posted, so the area has resized its page before the next line runs. A
    // sent event stays owned by the caller and can live on the stack.
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(area, &relayout);
    // Scrolls no further than needed, with no margin at the sides and a wide gap above or below.
    area->ensureWidgetVisible(w, 0, theme::kGapWide);
}

} // namespace tesra::ui::settings
