/*
 * Builds a sheet with two pages, a list of preset rows and a calendar, and shows one at a time. A
 * tap on a preset turns its phrase into a range measured from the clock and reports it with the
 * row's label; the calendar reports a range without a label, and the clear row reports neither.
 * `setCustom` swaps the pages and creates or discards the calendar as it does so. The window given
 * at construction is not updated by a pick, so it seeds each new calendar. The clock is held by
 * reference and must outlive the sheet.
 */
#include "ui/dialogs/date_filter/date_filter_sheet.h"

#include "data/search/temporal_parse.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/date_filter/date_range_calendar.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "util/time/clock.h"
#include "widgets/glyph_view.h"
#include "widgets/hairline_box.h"
#include "widgets/hoverable.h"
#include "widgets/rounded_box.h"
#include "widgets/small_buttons.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tesra::ui::dialogs {

using theme::TesraColors;
using theme::TesraTheme;

namespace {

// One line of the preset list: an optional icon and the label, lit under the pointer.
class PresetRow final : public widgets::Hoverable {
public:
    PresetRow(QString label, std::optional<widgets::Glyph> icon, bool muted, std::function<void()> onTap,
              QWidget* parent)
        : Hoverable(parent), m_label(std::move(label)), m_icon(icon), m_muted(muted) {
        // The label is painted by hand, so the accessible name is what carries it to assistive
        // tools.
        setAccessibleName(m_label);
        setOnTap(std::move(onTap));
        // The hover fill comes from `paintEvent`, so a change of hover has to schedule a repaint.
        connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
        setFixedHeight(38);
    }
    [[nodiscard]] const QString& label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHovered()) widgets::paintRoundedBox(p, rect(), 14, c.hover);
        // With an icon the label starts at 12 + 14 + 12 = 38; without one it starts at 12, leaving
        // no gap for the missing icon.
        qreal x = 12;
        if (m_icon) {
            widgets::paintGlyph(p, QRectF(x, (height() - 14) / 2.0, 14, 14), *m_icon, 14,
                                m_muted ? c.textMuted : c.accent);
            x += 14 + 12;
        }
        p.setFont(TesraTheme::sans(12.5).font());
        p.setPen(m_muted ? c.textMuted : c.text);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
        // Painted last, so that the focus ring lies over the hover fill.
        if (focusHighlight()) p.strokePath(widgets::roundedBox(rect(), 14), QPen(c.accent, 2));
    }

private:
    QString m_label;
    std::optional<widgets::Glyph> m_icon;
    bool m_muted;
};

QWidget* divider(QWidget* parent) {
    auto* line = new widgets::HairlineBox(widgets::HairlineBox::top, parent);
    line->setFixedHeight(1);
    return line;
}

} // namespace

DateFilterSheet::DateFilterSheet(std::optional<models::DateRange> initial, PickFn onPick, std::function<void()> onClose,
                                 const Clock& clock, QWidget* parent)
    : ModalFrame(parent), m_initial(initial), m_onPick(std::move(onPick)), m_onClose(std::move(onClose)),
      m_clock(clock) {
    setObjectName(QStringLiteral("dateFilterSheet"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 14, 12, 12);
    header->setSpacing(10);
    header->addWidget(new widgets::GlyphView(DialogGlyphs::calendar, 15, theme::token(&TesraColors::accent), this));
    m_title = new widgets::TextLabel(
        QStringLiteral("Filter by date"), [](const TesraColors& c) { return TesraTheme::headline(c.text, 14); }, this);
    m_title->setObjectName(QStringLiteral("dateFilterTitle"));
    header->addWidget(m_title, 1);
    auto* close = widgets::iconBtn(
        DialogGlyphs::remove, [this] { m_onClose(); }, this);
    close->setObjectName(QStringLiteral("dateFilterClose"));
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(divider(this));

    auto* presets = new QWidget(this);
    m_presets = presets;
    auto* list = new QVBoxLayout(presets);
    list->setContentsMargins(8, 8, 8, 12);
    list->setSpacing(0);
    // The first string is shown and handed on as the filter's label, the second goes to the
    // date-phrase parser. A label can be reworded freely, but a phrase must stay one the parser
    // understands.
    const QList<std::pair<QString, QString>> table = {{QStringLiteral("Today"), QStringLiteral("today")},
                                                      {QStringLiteral("This week"), QStringLiteral("this week")},
                                                      {QStringLiteral("Last 30 days"), QStringLiteral("last 30 days")},
                                                      {QStringLiteral("This year"), QStringLiteral("this year")}};
    for (const auto& [label, phrase] : table) {
        // Label and phrase are captured by value: the table is gone once the constructor returns,
        // while taps come later.
        auto* row = new PresetRow(
            label, std::nullopt, false, [this, label, phrase] { pickPreset(label, phrase); }, presets);
        row->setObjectName(QStringLiteral("preset"));
        list->addWidget(row);
    }
    // Opening the calendar reports nothing to the host; a range goes out when its Apply is tapped.
    auto* custom = new PresetRow(
        QStringLiteral("Custom range\u2026"), DialogGlyphs::customRange, false, [this] { setCustom(true); }, presets);
    custom->setObjectName(QStringLiteral("customRange"));
    list->addWidget(custom);
    list->addSpacing(6);
    list->addWidget(divider(presets));
    list->addSpacing(6);
    // No range together with no label is how the host learns that the filter is dropped.
    auto* clear = new PresetRow(
        QStringLiteral("Clear date filter"), DialogGlyphs::remove, true,
        [this] { m_onPick(std::nullopt, std::nullopt); }, presets);
    clear->setObjectName(QStringLiteral("clearDateFilter"));
    list->addWidget(clear);
    list->addSpacing(8);
    auto* tip = new widgets::TextLabel(
        QStringLiteral("Tip: type dates in search, like \u201clast week\u201d, \u201cbefore 2025\u201d, \u201cJune "
                       "20\u201d."),
        [](const TesraColors& c) { return TesraTheme::sans(11, c.textFaint, 1.4); }, presets);
    auto* tipBox = new QHBoxLayout;
    tipBox->setContentsMargins(12, 0, 12, 0);
    tipBox->addWidget(tip);
    list->addLayout(tipBox);
    column->addWidget(presets);

    // Only the page on show takes room, so the sheet's height follows its contents.
    m_calendarPage = new QWidget(this);
    // The layout stays empty until `setCustom` puts a calendar in it.
    auto* calendarColumn = new QVBoxLayout(m_calendarPage);
    calendarColumn->setContentsMargins(0, 0, 0, 0);
    m_calendarPage->hide();
    column->addWidget(m_calendarPage);
}

// The label travels unchanged beside the parsed range: a tap on "This week" parses "this week" and
// reports that range with "This week".
void DateFilterSheet::pickPreset(const QString& label, const QString& phrase) {
    // Read at the moment of the tap, so a sheet left open over midnight still means today.
    const search::TemporalParse parse = search::parseTemporal(phrase, m_clock.nowLocal());
    m_onPick(parse.range, label);
}

// The old calendar is dropped whichever way the switch goes, so calling this twice with true
// leaves one fresh calendar, not two.
void DateFilterSheet::setCustom(bool custom) {
    m_custom = custom;
    m_title->setText(custom ? QStringLiteral("Custom range") : QStringLiteral("Filter by date"));
    if (m_calendar) {
        // Each visit starts again from the window in force; days chosen before a Cancel are gone.
        m_calendar->hide();
        // The calendar's own Cancel button leads here, so deleting it at once would destroy an
        // object whose handler is still running.
        m_calendar->deleteLater();
        // Cleared so that `calendar()` gives null on the preset page and a later call does not
        // touch the widget awaiting deletion.
        m_calendar = nullptr;
    }
    if (custom) {
        // Cancel goes back to the presets and leaves the sheet open. Apply passes no label, since
        // a custom range has no preset name.
        m_calendar = new DateRangeCalendar(
            m_initial, [this](models::DateRange range) { m_onPick(range, std::nullopt); }, [this] { setCustom(false); },
            m_clock, m_calendarPage);
        m_calendarPage->layout()->addWidget(m_calendar);
        // A child created under a parent that is already visible starts hidden, which is the case
        // when the calendar page is on show and gets a new calendar.
        m_calendar->show();
    }
    m_presets->setVisible(!custom);
    m_calendarPage->setVisible(custom);
}

} // namespace tesra::ui::dialogs
