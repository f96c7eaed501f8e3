#pragma once

#include "widgets/glyph.h"
#include "widgets/settings_row.h"

#include <optional>

namespace tesra::widgets {

class SettingsToggle;
class TextLabel;

// A labelled switch in a settings group: an optional leading icon or "Aa", the label with an optional
// "recommended" badge and sub text, and the switch. The row never changes its value by itself; the owner calls
// setValue once the preference changed.
class SettingsToggleRow : public SettingsRow {
    Q_OBJECT
public:
    struct Options {
        QString label;
        bool value = false;
        bool last = false;
        bool recommended = false;
        bool leadingTx = false;
        std::function<void(bool)> onChanged;
        std::optional<QString> sub;
        std::optional<Glyph> leading;
    };

    explicit SettingsToggleRow(Options options, QWidget* parent = nullptr);

    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged);
    [[nodiscard]] SettingsToggle* toggle() const { return m_toggle; }

private:
    void wireToggle();

    Options m_options;
    SettingsToggle* m_toggle;
};

} // namespace tesra::widgets
