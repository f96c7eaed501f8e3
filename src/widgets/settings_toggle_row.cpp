/*
 * Builds one settings line from an optional leading mark, a column of label and sub text, and a
 * switch, all inside one child widget placed in the layout of the base row. The state lives in
 * m_options.value, while the switch's tap handler holds its own copies of that value and of the
 * callback. A tap runs from the switch to onChanged, and the answer comes back through setValue(),
 * which updates the option, the switch and the handler together.
 */
#include "widgets/settings_toggle_row.h"

#include "theme/tesra_theme.h"
#include "widgets/glyph_view.h"
#include "widgets/rounded_box.h"
#include "widgets/settings_toggle.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tesra::widgets {

using theme::TesraColors;
using theme::TesraTheme;

namespace {

constexpr int kLeadingIcon = 17;

// The small "recommended" pill beside a label.
class Badge final : public QWidget {
public:
    Badge(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Measures with the same style() that paintEvent() draws with; a font changed in only one of
    // them would clip the text or leave it loose.
    QSize sizeHint() const override { return paddedTextSize(style().font(), m_text, 8, 2); }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        paintRoundedBox(p, rect(), 6, c.chip);
        p.setFont(style().font());
        p.setPen(c.chipText);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    static theme::TextStyle style() { return TesraTheme::mono(9.5); }
    QString m_text;
};

} // namespace

// The base class is initialised before m_options, so options.last is read while `options` is still
// whole and the move comes after it.
SettingsToggleRow::SettingsToggleRow(Options options, QWidget* parent)
    : SettingsRow(nullptr, options.last, parent), m_options(std::move(options)) {
    auto* content = new QWidget(this);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The text mark wins when a glyph is set as well; with neither, the label starts at the left
    // edge of the content.
    if (m_options.leadingTx) {
        auto* aa = new TextLabel(
            QStringLiteral("Aa"),
            [](const TesraColors& c) { return TesraTheme::mono(14, c.textSecondary, std::nullopt, -0.5, 700); },
            content);
        // As wide as the icons of the other rows at least, so the labels of a group line up.
        aa->setMinimumWidth(kLeadingIcon);
        row->addWidget(aa);
        row->addSpacing(10);
    } else if (m_options.leading) {
        row->addWidget(
            new GlyphView(*m_options.leading, kLeadingIcon, theme::token(&TesraColors::textSecondary), content));
        row->addSpacing(10);
    }

    auto* middle = new QVBoxLayout;
    middle->setSpacing(0);
    auto* labelLine = new QHBoxLayout;
    labelLine->setSpacing(0);
    auto* label = new TextLabel(
        m_options.label, [](const TesraColors& c) { return TesraTheme::sans(13, c.text); }, content);
    label->setObjectName(QStringLiteral("settingsLabel"));
    labelLine->addWidget(label);
    if (m_options.recommended) {
        labelLine->addSpacing(8);
        auto* badge = new Badge(QStringLiteral("recommended"), content);
        badge->setObjectName(QStringLiteral("recommendedBadge"));
        labelLine->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // Absorbs the spare width, so the badge stays right beside the label.
    labelLine->addStretch(1);
    middle->addLayout(labelLine);
    if (m_options.sub) {
        middle->addSpacing(2);
        auto* sub = new TextLabel(
            *m_options.sub, [](const TesraColors& c) { return TesraTheme::sans(11.5, c.textMuted); }, content);
        sub->setObjectName(QStringLiteral("settingsSub"));
        middle->addWidget(sub);
    }
    row->addLayout(middle, 1);
    row->addSpacing(16);
    m_toggle = new SettingsToggle(m_options.value, {}, content);
    m_toggle->setObjectName(QStringLiteral("settingsToggle"));
    m_toggle->setAccessibleName(m_options.label);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    layout()->addWidget(content);
    wireToggle();
}

// The tap handler captured the old value, so it must be rebuilt here: after false becomes true, a
// stale one would still ask for true.
void SettingsToggleRow::setValue(bool value) {
    m_options.value = value;
    m_toggle->setValue(value);
    wireToggle();
}

void SettingsToggleRow::setOnChanged(std::function<void(bool)> onChanged) {
    m_options.onChanged = std::move(onChanged);
    wireToggle();
}

void SettingsToggleRow::wireToggle() {
    // An empty callback also clears a handler that was set earlier.
    if (!m_options.onChanged) {
        m_toggle->setOnTap({});
        return;
    }
    // Asks for the opposite of the value shown now; the owner answers with setValue.
    m_toggle->setOnTap([onChanged = m_options.onChanged, value = m_options.value] { onChanged(!value); });
}

} // namespace tesra::widgets
