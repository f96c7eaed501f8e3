/*
 * Shows one month as a grid of days and turns taps into a start day and an optional end day. Taps
 * and the month arrows change that state and then call `rebuild`, which replaces the cells and
 * refreshes the title and the Apply button from it. The chosen days are kept apart from the month
 * on show, so a range can span several months. The host hears of a choice when `apply` converts
 * the days to epoch seconds. The clock is held by reference and must outlive the widget.
 */
#include "ui/dialogs/date_filter/date_range_calendar.h"

#include "data/search/temporal_parse.h"
#include "theme/shadows.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "util/time/clock.h"
#include "widgets/ghost_button.h"
#include "widgets/hoverable.h"
#include "widgets/small_buttons.h"
#include "widgets/text_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>

namespace tesra::ui::dialogs {

using theme::TesraColors;
using theme::TesraTheme;

namespace {

const QColor kOnAccent = QColor::fromRgba(0xFF33200A);

// Needs a valid date, because the month number less one is the index into the names: June is month
// 6, so index 5. QDate reports month 0 for an invalid date, which has no entry.
QString monthTitle(const QDate& month) {
    // English names, like every other date the interface writes.
    static const std::array<const char*, 12> kNames = {"January",   "February", "March",    "April",
                                                       "May",       "June",     "July",     "August",
                                                       "September", "October",  "November", "December"};
    return QStringLiteral("%1 %2").arg(QLatin1String(kNames[size_t(month.month() - 1)])).arg(month.year());
}

// Qt counts in milliseconds, hence the factor. The day is that of the system's local time zone, so
// the same second can fall on different days on two machines.
QDate localDate(qint64 epochSecs) { return QDateTime::fromMSecsSinceEpoch(epochSecs * 1000).date(); }

QDate firstOf(const QDate& day) { return QDate(day.year(), day.month(), 1); }

} // namespace

// One day of the grid.
class DayCell final : public widgets::Hoverable {
public:
    // `endpoint` is the first or last chosen day, `inRange` a day strictly between the two.
    enum class Look { plain, inRange, endpoint };

    DayCell(QDate day, Look look, bool today, bool future, std::function<void()> onTap, QWidget* parent)
        : Hoverable(parent), m_day(day), m_look(look), m_today(today), m_future(future) {
        setObjectName(QStringLiteral("day-%1").arg(day.day()));
        // The cell paints just the day number; the accessible name gives the full date, such as
        // 2025-06-14.
        setAccessibleName(day.toString(Qt::ISODate));
        setFixedSize(DateRangeCalendar::kCell, DateRangeCalendar::kCell);
        // Days still to come can be seen but not chosen.
        if (!future) setOnTap(std::move(onTap));
        if (look == Look::endpoint) theme::attachShadow(this, theme::Shadows::selected, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 10, 10);
        // The range looks below replace this ink, so a future day inside the initial window is
        // drawn in the range's colours, though it still cannot be tapped.
        QColor ink = m_future ? c.hint : c.textSecondary;
        int weight = 400;
        if (m_look == Look::endpoint) {
            // In a 34 px cell the gradient line runs from (8.5, 0) to (25.5, 34).
            const QRectF r = rect();
            // The filled button's gold, from alignment (-0.5, -1) to (0.5, 1).
            QLinearGradient gold(QPointF(r.center().x() - r.width() / 4, r.top()),
                                 QPointF(r.center().x() + r.width() / 4, r.bottom()));
            gold.setColorAt(0, QColor::fromRgba(0xFFFFD616));
            gold.setColorAt(1, QColor::fromRgba(0xFFF2AE38));
            p.fillPath(box, gold);
            ink = kOnAccent;
            weight = 700;
        } else if (m_look == Look::inRange) {
            p.fillPath(box, c.chip);
            ink = c.chipText;
        }
        // An endpoint gets no outline for today, as its gold fill already sets it apart.
        if (m_today && m_look != Look::endpoint) {
            QPainterPath edge;
            // Half a pixel inwards, so a 1 px pen covers whole pixels inside the cell; the radius
            // shrinks by the same half to stay parallel to the fill.
            edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
            p.strokePath(edge, QPen(c.borderStrong, 1));
        }
        p.setFont(TesraTheme::mono(11.5, {}, {}, {}, weight).font());
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_day.day()));
        if (focusHighlight()) {
            QPainterPath ring;
            // The 2 px pen reaches 1 px to either side of its path, so an inset of 1 keeps the
            // ring inside the cell.
            ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
            p.strokePath(ring, QPen(c.accent, 2));
        }
    }

private:
    QDate m_day;
    Look m_look;
    bool m_today;
    bool m_future;
};

DateRangeCalendar::DateRangeCalendar(std::optional<models::DateRange> initial,
                                     std::function<void(models::DateRange)> onApply, std::function<void()> onCancel,
                                     const Clock& clock, QWidget* parent)
    : QWidget(parent), m_onApply(std::move(onApply)), m_onCancel(std::move(onCancel)), m_clock(clock) {
    setObjectName(QStringLiteral("dateRangeCalendar"));
    // `to` is exclusive. For a window that ends at 00:00 on 15 June, one second less is 23:59:59
    // on 14 June, so the end day is the 14th.
    if (initial) {
        if (initial->from) m_start = localDate(*initial->from);
        // The last day the range covers; an open start leaves only this end.
        m_end = localDate(initial->to - 1);
    }
    // Opens on the month of the start, else of the end, else of today. Keeping the first of the
    // month here is what `monthCells` relies on.
    m_month = firstOf(m_start ? *m_start : m_end ? *m_end : m_clock.nowLocal().date());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    auto* nav = new QHBoxLayout;
    auto* previous = widgets::iconBtn(
        DialogGlyphs::previousMonth, [this] { showPreviousMonth(); }, this);
    previous->setObjectName(QStringLiteral("previousMonth"));
    nav->addWidget(previous);
    m_title = new widgets::TextLabel(
        {}, [](const TesraColors& c) { return TesraTheme::headline(c.text, 13.5); }, this);
    m_title->setObjectName(QStringLiteral("monthTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    nav->addWidget(m_title, 1);
    auto* next = widgets::iconBtn(
        DialogGlyphs::nextMonth, [this] { showNextMonth(); }, this);
    next->setObjectName(QStringLiteral("nextMonth"));
    nav->addWidget(next);
    column->addLayout(nav);

    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(0);
    m_grid->setVerticalSpacing(4);
    // Must follow the column order of `monthCells`, where index 0 is Monday.
    const QStringList initials = {"M", "T", "W", "T", "F", "S", "S"};
    for (int i = 0; i < 7; ++i) {
        auto* head = new widgets::TextLabel(
            initials[i], [](const TesraColors& c) { return TesraTheme::label(c.hint); }, this);
        head->setAlignment(Qt::AlignCenter);
        head->setFixedWidth(kCell);
        m_grid->addWidget(head, 0, i, Qt::AlignHCenter);
        // Equal stretch shares spare width among the seven columns, while the cells keep their
        // fixed size in the middle of them.
        m_grid->setColumnStretch(i, 1);
    }
    column->addLayout(m_grid);
    column->addSpacing(6);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    auto* cancel = widgets::footerBtn(
        QStringLiteral("Cancel"), false, true, [this] { m_onCancel(); }, this);
    cancel->setObjectName(QStringLiteral("calendarCancel"));
    cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    footer->addWidget(cancel, 1);
    // Created with an empty label because `rebuild` sets the text and the tap handler to suit the
    // selection.
    m_apply = widgets::footerBtn(
        QString(), true, true, [this] { apply(); }, this);
    m_apply->setObjectName(QStringLiteral("calendarApply"));
    m_apply->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    footer->addWidget(m_apply, 1);
    column->addLayout(footer);
    // Has to come last: it writes to the title, the grid and the Apply button made above.
    rebuild();
}

// `firstOfMonth` must be day 1, since the leading blanks and the day offsets both count from it.
// June 2025 starts on a Sunday: (7 + 6) % 7 = 6 blanks, 30 days make 36 cells, and padding brings
// them to 42, six full rows.
QList<std::optional<QDate>> DateRangeCalendar::monthCells(const QDate& firstOfMonth) {
    QList<std::optional<QDate>> cells;
    // Weeks start on Monday: a month that starts on a Monday has no blank before it, one on a Sunday six.
    for (int i = 0; i < (firstOfMonth.dayOfWeek() + 6) % 7; ++i)
        cells.append(std::nullopt);
    for (int d = 0; d < firstOfMonth.daysInMonth(); ++d)
        cells.append(firstOfMonth.addDays(d));
    while (cells.size() % 7 != 0)
        cells.append(std::nullopt);
    return cells;
}

// The end is the start of the day after `last`, so first = last = 14 June gives 00:00 on the 14th
// to 00:00 on the 15th. None comes back when either day start cannot be worked out.
std::optional<models::DateRange> DateRangeCalendar::dayRange(const QDate& first, const QDate& last) {
    // Calendar arithmetic, not 86,400 s steps: month ends and daylight-saving nights come out right.
    const auto from = search::localDayStart(first);
    const auto to = search::localDayStart(last.addDays(1));
    if (!from || !to) return std::nullopt;
    return models::DateRange{.from = *from, .to = *to};
}

// Taps on the 10th and then the 5th give 5 to 10; a further tap on the 20th leaves a start of 20
// and no end. Tapping the same day twice gives a range whose start and end are that day.
void DateRangeCalendar::tapDay(const QDate& day) {
    // Also covers an end without a start, which an initial window with an open start leaves
    // behind: the tap discards that end.
    if (!m_start || m_end) {
        m_start = day;
        m_end.reset();
    } else if (day < *m_start) {
        // The old start has to move to the end before it is overwritten.
        m_end = m_start;
        m_start = day;
    } else {
        m_end = day;
    }
    rebuild();
}

void DateRangeCalendar::showPreviousMonth() {
    // The month is held as its first day, so stepping never has to shorten a date the way 31
    // January would be for February.
    m_month = m_month.addMonths(-1);
    rebuild();
}

void DateRangeCalendar::showNextMonth() {
    m_month = m_month.addMonths(1);
    rebuild();
}

// A start without an end counts as a single day. With no start, or when the range cannot be
// computed, nothing is reported.
void DateRangeCalendar::apply() {
    if (!m_start) return;
    if (const auto range = dayRange(*m_start, m_end.value_or(*m_start))) m_onApply(*range);
}

void DateRangeCalendar::rebuild() {
    m_title->setText(monthTitle(m_month));
    // Deletion waits for the event loop, so the old cells are hidden at once to keep them from
    // showing among the new ones.
    for (QWidget* cell : std::as_const(m_cells)) {
        m_grid->removeWidget(cell);
        cell->hide();
        cell->deleteLater(); // the tapped cell is still in its click
    }
    m_cells.clear();
    // Read again on each rebuild, so a calendar open past midnight moves today's outline and the
    // limit for future days at the next tap or month change.
    const QDate today = m_clock.nowLocal().date();
    const QList<std::optional<QDate>> cells = monthCells(m_month);
    for (int i = 0; i < cells.size(); ++i) {
        QWidget* cell = nullptr;
        // Blanks get a plain widget of cell size and join `m_cells`, so they are cleared away
        // together with the days.
        if (!cells[i]) {
            cell = new QWidget(this);
            cell->setFixedSize(kCell, kCell);
        } else {
            const QDate day = *cells[i];
            auto look = DayCell::Look::plain;
            // An empty optional equals no date, so a missing start or end matches no cell here.
            if (day == m_start || day == m_end)
                look = DayCell::Look::endpoint;
            else if (m_start && m_end && day > *m_start && day < *m_end)
                look = DayCell::Look::inRange;
            cell = new DayCell(
                day, look, day == today, day > today, [this, day] { tapDay(day); }, this);
        }
        // Row 0 holds the weekday initials. Cell 15 goes to row 1 + 15 / 7 = 3 and column 15 % 7 =
        // 1, a Tuesday.
        m_grid->addWidget(cell, 1 + i / 7, i % 7, Qt::AlignHCenter);
        cell->show();
        m_cells.append(cell);
    }
    // The start decides first: with just an end, from a window with an open start, the button
    // still asks for a date and gets an empty handler.
    m_apply->setLabel(!m_start ? QStringLiteral("Pick a date")
                      : !m_end ? QStringLiteral("Apply (1 day)")
                               : QStringLiteral("Apply"));
    m_apply->setOnTap(m_start ? std::function<void()>([this] { apply(); }) : std::function<void()>());
}

} // namespace tesra::ui::dialogs
