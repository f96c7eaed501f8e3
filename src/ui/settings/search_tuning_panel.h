#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QSlider;

namespace tesra::search {
class SearchTuning;
}

namespace tesra::widgets {
class TextLabel;
}

namespace tesra::ui::settings {

// One ranking knob the panel shows.
struct TuningKnob {
    QString key;
    QString label;
    QString help;
    double min = 0;
    double max = 0;
    double step = 0;
    // (max − min) / step rounded to the nearest whole number: 0.8 / 0.01 is just below 80 in doubles.
    [[nodiscard]] int divisions() const;
    // Whole numbers for a step of 1 or more ("60"), else two decimals ("0.40", "-0.10").
    [[nodiscard]] QString format(double value) const;
};

// The developer panel of sliders over the search-ranking knobs, shown under the picker while search tuning is
// on. Every slider step stores an override at once; "Copy values" puts the current values on the clipboard as
// indented JSON.
class SearchTuningPanel final : public QWidget {
    Q_OBJECT
public:
    using Shipped = std::function<QList<std::pair<QString, double>>()>;
    static constexpr int kHeight = 248;

    struct Options {
        search::SearchTuning* tuning = nullptr;
        Shipped shipped;
        std::optional<QString> model;
        std::function<void()> onClose;
        std::function<QCoro::Task<void>(QString)> copyText;
    };

    explicit SearchTuningPanel(Options options, QWidget* parent = nullptr);

    [[nodiscard]] static const QList<TuningKnob>& knobs();
    // The current value of a knob: its override while tuning is on, else the shipped value (0 when unknown).
    [[nodiscard]] double current(const TuningKnob& knob) const;
    // The text "Copy values" puts on the clipboard.
    [[nodiscard]] QString valuesJson() const;
    void copyValues();
    // Moves a knob's slider to a position (0 … divisions), as a drag would.
    void moveSlider(const QString& key, int position);
    [[nodiscard]] QString valueText(const QString& key) const;
    [[nodiscard]] bool overridden(const QString& key) const;

private:
    void rebuild();

    // One knob: label, slider and value text.
    struct Row {
        TuningKnob knob;
        widgets::TextLabel* label = nullptr;
        QSlider* slider = nullptr;
        widgets::TextLabel* value = nullptr;
    };

    Options m_options;
    QList<Row> m_rows;
};

} // namespace tesra::ui::settings
