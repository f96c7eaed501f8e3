/*
 * Builds a grid of sliders over a fixed knob table and keeps it in step with a shared tuning
 * store. The store holds the truth: a slider move, a double click on a value or a reset writes to
 * it, and its changed signal brings control back to one redraw of the rows. That redraw sets the
 * sliders with signals blocked, so displaying a value never stores one. Defaults come from a
 * callback that is asked again on each redraw, and knobs without an override show those.
 */
#include "ui/settings/search_tuning_panel.h"

#include "data/search/search_tuning.h"
#include "platform/log/error_guard.h"
#include "theme/tesra_theme.h"
#include "ui/settings/settings_blocks.h"
#include "util/json/json_value.h"
#include "widgets/layout_builder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace tesra::ui::settings {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;
using widgets::layout::Cell;
using widgets::layout::Column;
using widgets::layout::Margins;
using widgets::layout::noMargin;
using widgets::layout::Spacing;
// The panel has a Row of its own (a knob's widgets), so the builder's row is named in full.
namespace layout = widgets::layout;

// Also the slider's last position. Positions start at 0, so a knob from 1.0 to 1.5 in steps of
// 0.01 has 50 divisions and 51 stops.
int TuningKnob::divisions() const { return int(std::lround((max - min) / step)); }

QString TuningKnob::format(double value) const {
    if (step >= 1) return QString::number(std::llround(value));
    return QString::number(value, 'f', 2);
}

// Built on the first call and kept for the life of the program, so references into it stay valid.
// The order is the order on screen, filled left to right in two columns. The key ties together the
// stored override, the shipped value, the JSON field and the object names.
const QList<TuningKnob>& SearchTuningPanel::knobs() {
    static const QList<TuningKnob> all = {
        {"fts", "Keyword", "Weight of exact word matches (bm25).", 0.0, 4.0, 0.05},
        {"tri", "Partial word", "Weight of substring and typo matches (trigram).", 0.0, 3.0, 0.05},
        {"sem", "Meaning", "Weight of the embedding (semantic) matches.", 0.0, 4.0, 0.05},
        {"tag", "Tag expansion", "Weight of items whose tags sit near the query in meaning.", 0.0, 3.0, 0.05},
        {"tagIntent", "Tag named", "Weight of items tagged with a word the query literally says.", 0.0, 4.0, 0.05},
        {"recency", "Recency", "Weight of the newest-first ordering of all candidates.", 0.0, 2.0, 0.05},
        {"kept", "Kept boost", "Score multiplier for kept items in All (tie-break).", 1.0, 1.5, 0.01},
        {"semFloor", "Meaning cutoff", "Lowest cosine a semantic match may have and still count.", -0.1, 0.6, 0.01},
        {"tagFloor", "Tag cutoff", "Lowest cosine for a query to fire a tag.", -0.1, 0.7, 0.01},
        {"tagSpread", "Tag spread", "How far below the best tag a second tag may be and still fire.", 0.0, 0.3, 0.01},
        {"rrfK", "Rank smoothing", "RRF k. Lower makes the top ranks of each leg count for more.", 5.0, 120.0, 1.0},
    };
    return all;
}

namespace {

class ValueText final : public TextLabel {
public:
    // The callback is run without a check, so it must not be empty. The colour given here lasts
    // only until the panel's first rebuild sets a style of its own.
    ValueText(std::function<void()> onDoubleClick, QWidget* parent)
        : TextLabel({}, monoStyle(11, &TesraColors::textSecondary), parent), m_onDoubleClick(std::move(onDoubleClick)) {
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override { m_onDoubleClick(); }

private:
    std::function<void()> m_onDoubleClick;
};

class PanelFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const TesraColors& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.fillRect(rect(), c.background);
        // One pixel along the top edge, painted after the background so that it stays visible.
        p.fillRect(QRect(0, 0, width(), 1), c.hairline);
    }
};

// Looks the key up by a linear scan. A key the shipped list lacks gives 0, which also covers an
// empty list from a panel without a shipped callback.
double shippedValue(const QList<std::pair<QString, double>>& shipped, const QString& key) {
    for (const auto& [name, value] : shipped)
        if (name == key) return value;
    return 0;
}

} // namespace

// The tuning pointer is used without a null check here and in later calls, and the panel does not
// own it, so the store has to outlive the panel.
SearchTuningPanel::SearchTuningPanel(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("tuningPanel"));
    setFixedHeight(kHeight);
    auto* frame = new PanelFrame(this);
    Column{noMargin, frame}.attachTo(this);

    auto* title = textLabel(
        QStringLiteral("Search tuning"),
        [](const TesraColors& c) { return TesraTheme::sans(12, c.text, std::nullopt, 600); }, frame);
    auto* model = textLabel(
        m_options.model.value_or(QStringLiteral("no vectors yet")),
        [](const TesraColors& c) { return TesraTheme::sans(11, c.textSecondary); }, frame,
        QStringLiteral("tuningModel"));
    // The model name takes all the spare width of the header, so a long one is shortened instead
    // of pushing the buttons out.
    model->setOverflow(TextLabel::Overflow::elide);
    const auto small = [frame](const QString& label, std::function<void()> onTap, const QString& name) {
        auto* button =
            new widgets::GhostButton({.label = label, .size = 24, .onTap = std::move(onTap), .labelSize = 11}, frame);
        button->setObjectName(name);
        return button;
    };
    QHBoxLayout* header =
        layout::Row{title, Cell{.widget = model, .stretch = 1},
                    small(
                        QStringLiteral("Copy values"), [this] { copyValues(); }, QStringLiteral("copyValues")),
                    small(
                        QStringLiteral("Reset all"), [this] { m_options.tuning->reset(); }, QStringLiteral("resetAll")),
                    small(QStringLiteral("Close"), m_options.onClose, QStringLiteral("tuningClose"))}
            .release();

    auto* scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The viewport stays unfilled so that the background painted by the frame shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(0);
    // Read once here for the tooltips. The rows read the list afresh in each rebuild, while the
    // tooltips keep these values.
    const QList<std::pair<QString, double>> shipped = m_options.shipped ? m_options.shipped() : decltype(shipped){};
    for (int i = 0; i < knobs().size(); ++i) {
        // A local that is copied into m_rows at the end of the pass. Copies share the widget
        // pointers, and the widgets themselves belong to their Qt parents.
        Row made{.knob = knobs()[i]};
        Row* row = &made;
        auto* box = new QWidget(body);
        box->setObjectName(QStringLiteral("knob_") + row->knob.key);
        box->setFixedHeight(30);
        // The label's column is a fixed 92 wide; the label itself elides inside it.
        auto* labelBox = new QWidget(box);
        labelBox->setFixedWidth(92);
        row->label = textLabel(row->knob.label, captionStyle(), labelBox);
        row->label->setOverflow(TextLabel::Overflow::elide);
        Column{noMargin, row->label}.attachTo(labelBox);
        row->slider = new QSlider(Qt::Horizontal, box);
        row->slider->setObjectName(QStringLiteral("knob.") + row->knob.key);
        row->slider->setRange(0, row->knob.divisions());
        // The slider's handler captures this copy, because the row it comes from is gone once the
        // loop pass ends.
        const TuningKnob knob = row->knob;
        // Every move is stored: a drag, the arrow and page keys, the wheel and a click on the track alike.
        // Setting the slider from the stored values is done with its signals blocked.
        connect(row->slider, &QSlider::valueChanged, this, [this, knob](int position) {
            // Whole steps from the minimum, without the binary fraction noise of the step (1.07, not 1.0700000001).
            m_options.tuning->set(knob.key, std::round((knob.min + position * knob.step) * 1e6) / 1e6);
        });
        // A double click on the number drops the override of this knob alone, unlike "Reset all".
        row->value = new ValueText([this, key = knob.key] { m_options.tuning->reset(key); }, box);
        row->value->setFixedWidth(36);
        row->value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout::Row{noMargin, Spacing{6}, labelBox, Cell{.widget = row->slider, .stretch = 1}, row->value}.attachTo(
            box);
        box->setToolTip(row->knob.help + QStringLiteral("\nShipped: ") +
                        row->knob.format(shippedValue(shipped, row->knob.key)));
        // Two knobs to a grid row: index 5 lands in row 2, right column.
        grid->addWidget(box, i / 2, i % 2);
        m_rows.append(made);
    }
    // The row after the last knob takes the spare height, so the knobs stay packed at the top.
    // With 11 knobs they fill rows 0 to 5 and row 6 stretches.
    grid->setRowStretch(int(knobs().size() + 1) / 2, 1);
    scroll->setWidget(body);
    // Has to follow setWidget, which turns the fill on for the widget it is given.
    body->setAutoFillBackground(false);
    Column{Margins{12, 8, 12, 6}, Spacing{6}, header, Cell{.widget = scroll, .stretch = 1}}.attachTo(frame);
    connect(m_options.tuning, &search::SearchTuning::changed, this, &SearchTuningPanel::rebuild);
    // Fills in texts, styles and slider positions, which the loop above left at their starting
    // state.
    rebuild();
}

// Asks for the shipped list on each call, so the result follows a list that changes while the
// panel is open.
double SearchTuningPanel::current(const TuningKnob& knob) const {
    const QList<std::pair<QString, double>> shipped = m_options.shipped ? m_options.shipped() : decltype(shipped){};
    return m_options.tuning->value(knob.key, shippedValue(shipped, knob.key));
}

// Goes by the presence of an entry, not its value: an override equal to the shipped number still
// counts.
bool SearchTuningPanel::overridden(const QString& key) const {
    for (const auto& [name, value] : m_options.tuning->overrides())
        if (name == key) return true;
    return false;
}

void SearchTuningPanel::rebuild() {
    const QList<std::pair<QString, double>> shipped = m_options.shipped ? m_options.shipped() : decltype(shipped){};
    for (const Row& entry : m_rows) {
        const Row* row = &entry;
        const double value = m_options.tuning->value(row->knob.key, shippedValue(shipped, row->knob.key));
        const bool set = overridden(row->knob.key);
        row->label->setStyle([set](const TesraColors& c) {
            return TesraTheme::sans(11, set ? c.accent : c.text, std::nullopt, set ? 600 : 400);
        });
        row->value->setText(row->knob.format(value));
        row->value->setStyle(
            [set](const TesraColors& c) { return TesraTheme::mono(11, set ? c.accent : c.textSecondary); });
        // Only the slider is limited to the knob's range. The text beside it shows the stored
        // value as it is, even when that lies outside.
        const double clamped = std::clamp(value, row->knob.min, row->knob.max);
        // Without this, moving a slider to show a shipped value would run the valueChanged handler
        // and store that value as an override.
        const QSignalBlocker quiet(row->slider);
        // The inverse of the slider handler. For "tagFloor" at 0.40: (0.40 + 0.1) / 0.8 * 80 gives
        // position 50. A value between two steps lands on the nearest one.
        row->slider->setValue(
            int(std::lround((clamped - row->knob.min) / (row->knob.max - row->knob.min) * row->knob.divisions())));
    }
}

QString SearchTuningPanel::valuesJson() const {
    json::Object object;
    object.set(QStringLiteral("model"), m_options.model ? json::Value(*m_options.model) : json::Value());
    for (const TuningKnob& knob : knobs()) {
        // Rounded through text to three decimals, one more than the panel shows, so a value such
        // as 1.07 is written without a long binary tail.
        const double rounded = QString::number(current(knob), 'f', 3).toDouble();
        object.set(knob.key, json::Value(rounded));
    }
    // Names the overridden knobs, since the fields above hold a value for every knob and do not
    // tell overrides from shipped values.
    json::Array changed;
    for (const auto& [name, value] : m_options.tuning->overrides())
        changed.append(name);
    object.set(QStringLiteral("changed"), changed);
    return json::writeIndented(json::Value(object), 2);
}

void SearchTuningPanel::copyValues() {
    // Does nothing when the owner gave no copy callback.
    if (m_options.copyText) platform::guarded(m_options.copyText(valuesJson()), QStringLiteral("tuning: copy values"));
}

void SearchTuningPanel::moveSlider(const QString& key, int position) {
    for (const Row& row : m_rows) {
        if (row.knob.key != key) continue;
        // With the slider's default tracking this changes its value too, so the valueChanged
        // handler stores the result. Qt limits the position to the range, and an unknown key
        // matches no row.
        row.slider->setSliderPosition(position);
    }
}

// Reads the label itself, so it gives the formatted text of the last rebuild, or an empty string
// for an unknown key.
QString SearchTuningPanel::valueText(const QString& key) const {
    for (const Row& row : m_rows)
        if (row.knob.key == key) return row.value->text();
    return {};
}

} // namespace tesra::ui::settings
