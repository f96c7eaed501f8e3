/*
 * Lets the user choose a day and a time for a reminder, and lists those already scheduled. The
 * choice lives in three values, day, 24-hour hour and minute; each control changes one of them and
 * then calls rebuild(), which redraws the calendar, digits, AM/PM buttons and footer from them and
 * works out whether the moment is still ahead. Setting, clearing and closing are only reported
 * through the callbacks given in the options. The scheduled list is separate from the choice and
 * is replaced as a whole by setExisting().
 */
#include "ui/dialogs/remind/remind_dialog.h"

#include "theme/tesra_theme.h"
#include "ui/dialogs/remind/calendar_theme.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "ui/dialogs/shared/dialog_parts.h"
#include "util/time/clock.h"
#include "widgets/dialog_footer.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/hairline_box.h"
#include "widgets/layout_builder.h"
#include "widgets/remind_time.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace tesra::ui::dialogs {

using theme::TesraColors;
using theme::TesraTheme;
using namespace widgets::layout;

// AM or PM: a 46 px button, filled `chip` with a `selectedBorder` edge when it is the half of the day shown.
class ChoiceButton final : public widgets::Hoverable {
public:
    ChoiceButton(QString label, std::function<void()> onTap, QWidget* parent)
        : Hoverable(parent), m_label(std::move(label)) {
        // The label also decides the object name: exactly "AM" gives remindAm, anything else
        // remindPm.
        setObjectName(m_label == u"AM" ? QStringLiteral("remindAm") : QStringLiteral("remindPm"));
        setAccessibleName(m_label);
        setOnTap(std::move(onTap));
        setFixedSize(46, 30);
    }
    void setChosen(bool chosen) {
        m_chosen = chosen;
        update();
    }
    [[nodiscard]] bool isChosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, rect(), 12, m_chosen ? c.chip : c.field,
                                 m_chosen ? c.selectedBorder : c.borderStrong);
        p.setFont(TesraTheme::mono(11.5, {}, {}, {}, 600).font());
        p.setPen(m_chosen ? c.chipText : c.textSecondary);
        p.drawText(rect(), Qt::AlignCenter, m_label);
        if (focusHighlight()) p.strokePath(widgets::roundedBox(rect(), 12), QPen(c.accent, 2));
    }

private:
    QString m_label;
    bool m_chosen = false;
};

namespace {

// The value box of a stepper: 58 wide, `field` with a `borderStrong` edge, the value in mono 22.
class ValueBox final : public QWidget {
public:
    explicit ValueBox(widgets::TextLabel* value, QWidget* parent) : QWidget(parent) {
        setFixedSize(58, 48);
        // The box adopts the label, which is why the dialog creates the hour and minute labels
        // without a parent.
        value->setParent(this);
        value->setAlignment(Qt::AlignCenter);
        Row{noMargin, value}.attachTo(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        widgets::paintRoundedBox(p, rect(), 12, c.field, c.borderStrong);
    }
};

// A stepper: up, the value, down.
QWidget* stepper(widgets::TextLabel* value, const char* name, std::function<void(int)> step, QWidget* parent) {
    auto* box = new QWidget(parent);
    // Each button keeps its own copy of `step`, as the callback must outlive this function. The
    // suffix completes the object name: "remindHour" with "Up" gives "remindHourUp".
    const auto button = [&](widgets::Glyph glyph, int direction, const char* suffix) {
        auto* b = new widgets::GhostIconButton(
            {.icon = glyph, .onTap = [step, direction] { step(direction); }, .size = 34, .iconSize = 20}, box);
        b->setObjectName(QString::fromLatin1(name) + QString::fromLatin1(suffix));
        return Cell{.widget = b, .align = Qt::AlignHCenter};
    };
    return Column{noMargin, Spacing{4}, button(DialogGlyphs::stepUp, 1, "Up"),
                  Cell{.widget = new ValueBox(value, box), .align = Qt::AlignHCenter},
                  button(DialogGlyphs::stepDown, -1, "Down")}
        .attachTo(box);
}

QWidget* divider(QWidget* parent) {
    auto* line = new widgets::HairlineBox(widgets::HairlineBox::top, parent);
    line->setFixedHeight(1);
    return line;
}

} // namespace

// Proposes a time an hour ahead, rounded up to the next multiple of five minutes. At 10:02 it
// starts from 11:02, and (2 + 4) / 5 * 5 = 5 gives 11:05; a minute already on a multiple stays, as
// (5 + 4) / 5 * 5 = 5.
QDateTime RemindDialog::defaultTime(const QDateTime& now) {
    QDateTime t = now.addSecs(3600);
    int minute = (t.time().minute() + 4) / 5 * 5; // seconds do not count
    if (minute == 60) {
        // Minutes 56 to 59 round to 60, which QTime does not accept, so the hour moves on instead.
        // Adding it to the full date and time carries past midnight: at 22:58, 23:58 becomes 00:58
        // the next day and the result is 00:00.
        t = t.addSecs(3600);
        minute = 0;
    }
    return QDateTime(t.date(), QTime(t.time().hour(), minute));
}

RemindDialog::RemindDialog(Options o, const Clock& clock, QWidget* parent)
    : ModalFrame(parent), m_itemTitle(std::move(o.itemTitle)), m_existing(std::move(o.existing)),
      m_onSet(std::move(o.onSet)), m_onClear(std::move(o.onClear)), m_onClose(std::move(o.onClose)), m_clock(clock) {
    setObjectName(QStringLiteral("remindDialog"));
    setFixedWidth(kWidth);
    // The day, hour and minute are taken from one reading of the clock, so they cannot straddle
    // midnight. The widgets show nothing of them until rebuild() at the end of the constructor.
    const QDateTime proposed = defaultTime(m_clock.nowLocal());
    m_day = proposed.date();
    m_hour24 = proposed.time().hour();
    m_minute = proposed.time().minute();

    auto* header = new widgets::DialogHeader(
        new widgets::GlyphView(DialogGlyphs::reminder, 15, theme::token(&TesraColors::textSecondary)),
        QStringLiteral("Remind me"), [this] { m_onClose(); }, this);

    m_scroll = scrollingMiddle(this, this);
    QWidget* body = m_scroll->widget();
    widgets::TextLabel* title = nullptr;
    if (!m_itemTitle.isEmpty()) {
        title =
            named(new widgets::TextLabel(
                      m_itemTitle, [](const TesraColors& c) { return TesraTheme::sans(12, c.textSecondary); }, body),
                  "remindItemTitle");
        title->setOverflow(widgets::TextLabel::Overflow::elide);
    }

    m_calendar = named(new QCalendarWidget(body), "remindCalendar");
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    themeCalendar(m_calendar);
    // The day follows the calendar's selection however it moved: a click, the arrow and page keys, Enter.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] { setDay(m_calendar->selectedDate()); });
    // Enter or a double-click can report a day that selectionChanged has already delivered;
    // setDay() drops the repeat.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate day) { setDay(day); });
    auto* calendarRule = divider(body);

    m_hourValue = named(new widgets::TextLabel({}, [](const TesraColors& c) { return TesraTheme::mono(22, c.text); }),
                        "remindHour");
    auto* hourStepper = stepper(
        m_hourValue, "remindHour", [this](int d) { stepHour(d); }, body);
    auto* colon = new widgets::TextLabel(
        QStringLiteral(":"), [](const TesraColors& c) { return TesraTheme::mono(22, c.textFaint); }, body);
    m_minuteValue = named(new widgets::TextLabel({}, [](const TesraColors& c) { return TesraTheme::mono(22, c.text); }),
                          "remindMinute");
    auto* minuteStepper = stepper(
        m_minuteValue, "remindMinute", [this](int d) { stepMinute(d); }, body);
    m_am = new ChoiceButton(
        QStringLiteral("AM"), [this] { setPm(false); }, body);
    m_pm = new ChoiceButton(
        QStringLiteral("PM"), [this] { setPm(true); }, body);

    // The rule, heading and rows share one container, so the whole section can be hidden when
    // nothing is scheduled.
    m_scheduled = named(new QWidget(body), "remindScheduled");
    // The layout is kept in a member because setExisting() adds and removes rows in it later.
    m_scheduledRows = Column{Spacing{2}}.release();
    Column{noMargin, Spacing{8}, divider(m_scheduled), kickerLabel(QStringLiteral("SCHEDULED"), m_scheduled),
           m_scheduledRows}
        .attachTo(m_scheduled);

    QVBoxLayout* content = Column{
        Margins{20, 14, 20, 16},
        Spacing{12},
        m_calendar,
        calendarRule,
        Row{Spacing{8}, Stretch{}, hourStepper, colon, minuteStepper, Space{20},
            Column{Spacing{6}, Stretch{}, m_am, m_pm, Stretch{}}, Stretch{}},
        m_scheduled,
        Stretch{}}.release();
    // The title is optional, so it is put in front afterwards instead of standing in the column
    // above.
    if (title) content->insertWidget(0, title);
    body->setLayout(content);

    auto* footer = new widgets::DialogFooter(this);
    m_when = named(new widgets::TextLabel(
                       {}, [](const TesraColors& c) { return TesraTheme::sans(11.5, c.textSecondary); }, footer),
                   "remindWhen");
    footer->row()->addWidget(m_when, 1);
    m_setButton = footer
                      ->addButtons({.cancelName = QStringLiteral("remindClose"),
                                    .onCancel = [this] { m_onClose(); },
                                    .actionName = QStringLiteral("remindSet"),
                                    .actionLabel = QStringLiteral("Set"),
                                    .onAction = [this] { set(); },
                                    .actionIcon = DialogGlyphs::reminder,
                                    .cancelLabel = QStringLiteral("Close"),
                                    .pushToEnd = false})
                      .primary;
    Column{noMargin, Spacing{0}, header, Cell{.widget = m_scroll, .stretch = 1}, footer}.attachTo(this);

    // Both calls need the finished widgets: setExisting() fills the scheduled rows, and rebuild()
    // writes to the calendar, both steppers, the AM/PM buttons and the footer.
    setExisting(m_existing);
    rebuild();
}

QSize RemindDialog::sizeHint() const { return {kWidth, naturalModalHeight(this, m_scroll, kWidth, kMaxHeight)}; }

// The day and time are read as local time, matching nowLocal(), with seconds at zero.
QDateTime RemindDialog::resolved() const { return QDateTime(m_day, QTime(m_hour24, m_minute)); }

void RemindDialog::setDay(const QDate& day) {
    // Stops the calendar's repeated reports of the same day from causing needless rebuilds.
    if (day == m_day) return;
    m_day = day;
    rebuild();
}

void RemindDialog::stepHour(int direction) {
    // On a 12-hour face: 11 up is 12, 12 up is 1, 1 down is 12; AM or PM never changes.
    const int shown = m_hour24 % 12 == 0 ? 12 : m_hour24 % 12;
    // Worked on the shown hour, 1 to 12, then turned back into 24-hour form, where 12 counts as 0.
    // From 23 (11 PM) up, `next` is 12 and the result is 0 + 12 = 12, noon of the same day; from 0
    // (12 AM) down, `next` is 11 and the result is 11 AM.
    const int next = direction > 0 ? (shown == 12 ? 1 : shown + 1) : (shown == 1 ? 12 : shown - 1);
    m_hour24 = next % 12 + (m_hour24 >= 12 ? 12 : 0);
    rebuild();
}

void RemindDialog::stepMinute(int direction) {
    // Wraps within the hour and never carries into it: 55 up gives 0, and 0 down gives 55. The
    // added 60 is needed because % keeps the sign in C++: -5 % 60 is -5, not 55.
    m_minute = ((m_minute + (direction > 0 ? 5 : -5)) % 60 + 60) % 60;
    rebuild();
}

void RemindDialog::setPm(bool pm) {
    // Keeps the position on the clock face and swaps only the half: 15 becomes 3 for AM, 0 becomes
    // 12 for PM. Choosing the half already shown leaves the hour as it was.
    m_hour24 = m_hour24 % 12 + (pm ? 12 : 0);
    rebuild();
}

void RemindDialog::setExisting(const QList<PendingReminder>& existing) {
    m_existing = existing;
    for (QWidget* row : std::as_const(m_rows)) {
        // Deletion waits for the event loop, so the old row is taken out of the layout and hidden
        // now; otherwise it would show beside the new rows until then.
        m_scheduledRows->removeWidget(row);
        row->hide();
        row->deleteLater(); // its remove button may be the caller
    }
    m_rows.clear();
    // One reading serves all the rows, so their texts are worded against the same moment.
    const QDateTime now = m_clock.nowLocal();
    for (const PendingReminder& reminder : existing) {
        auto* row = named(new QWidget(m_scheduled), "remindScheduledRow");
        auto* when = new widgets::TextLabel(
            widgets::formatRemindAt(QDateTime::fromMSecsSinceEpoch(reminder.remindAtMs), now),
            [](const TesraColors& c) { return TesraTheme::sans(12.5, c.text); }, row);
        // The id is captured by value, since the loop's reminder is gone by the time of a tap.
        // Tapping only reports the id; the row stays until setExisting() is called with a new
        // list.
        auto* remove = new widgets::GhostIconButton({.icon = DialogGlyphs::remove,
                                                     .onTap = [this, id = reminder.id] { m_onClear(id); },
                                                     .size = 26,
                                                     .iconSize = 14},
                                                    row);
        remove->setObjectName(QStringLiteral("remindClear"));
        Row{noMargin, Cell{.widget = when, .stretch = 1}, remove}.attachTo(row);
        m_scheduledRows->addWidget(row);
        // A child added to a parent that is already visible stays hidden until shown explicitly,
        // which matters when the list is replaced while the dialog is open.
        row->show();
        m_rows.append(row);
    }
    m_scheduled->setVisible(!existing.isEmpty());
}

// Brings every control in line with the chosen day, hour and minute, and recomputes m_valid.
// Whatever changes one of those three must call this afterwards, or the footer and the Set action
// would go by the old choice.
void RemindDialog::rebuild() {
    const QDate today = m_clock.nowLocal().date();
    {
        // Shown from the chosen day, not read back into it: a range that moves on must not pick a day.
        const QSignalBlocker quiet(m_calendar);
        // The range comes before the selection, so the chosen day is checked against today's
        // limits. Both ends are included. If midnight passes while the dialog is open, m_day stays
        // on the old day and the choice simply stops being valid.
        m_calendar->setDateRange(today, today.addDays(kDaysAhead));
        if (m_calendar->selectedDate() != m_day) m_calendar->setSelectedDate(m_day);
    }
    // Hours 0 and 12 both show as 12, and 13 shows as 1; the AM/PM buttons tell them apart.
    const int shown = m_hour24 % 12 == 0 ? 12 : m_hour24 % 12;
    m_hourValue->setText(QString::number(shown));
    // Padded to two digits, so 5 shows as "05".
    m_minuteValue->setText(QStringLiteral("%1").arg(m_minute, 2, 10, QChar(u'0')));
    m_am->setChosen(m_hour24 < 12);
    m_pm->setChosen(m_hour24 >= 12);
    const QDateTime at = resolved();
    const QDateTime now = m_clock.nowLocal();
    // Strictly later than now: with seconds at zero, choosing 10:05 at 10:05:20 is already too
    // late. The validity test comes first, so a day and time that form no valid moment are refused
    // too.
    m_valid = at.isValid() && at > now;
    m_when->setText(m_valid ? widgets::formatRemindAt(at, now) : QStringLiteral("Pick a future time"));
    m_when->setStyle(
        m_valid
            ? widgets::TextLabel::StyleFn([](const TesraColors& c) { return TesraTheme::sans(11.5, c.textSecondary); })
            : widgets::TextLabel::StyleFn([](const TesraColors& c) { return TesraTheme::sans(11.5, c.hint); }));
    // The fade is only the visible sign; set() tests m_valid itself, so an action arriving while
    // it is false does nothing.
    m_setButton->setOpacity(m_valid ? 1.0 : 0.4);
}

void RemindDialog::set() {
    if (!m_valid) return;
    // The time may have passed since the dialog last looked: check again rather than set a reminder already due.
    rebuild();
    if (!m_valid) return;
    // Passed on as milliseconds since the epoch, the same form setExisting() reads from a
    // reminder. Nothing is closed or added to the list here; that is left to the receiver of the
    // callback.
    m_onSet(resolved().toMSecsSinceEpoch());
}

} // namespace tesra::ui::dialogs
