#pragma once

#include "theme/tesra_colors.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph.h"
#include "widgets/hoverable.h"
#include "widgets/learn_more.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QStringList>

#include <functional>

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace tesra::widgets {
class GlyphView;
class SettingsToggle;
} // namespace tesra::widgets

namespace tesra::ui::settings {

// Icons of the settings window (Lucide code points).
namespace SettingsGlyphs {
constexpr widgets::Glyph general = 0xE154; // settings
constexpr widgets::Glyph capture = 0xE085; // clipboard
constexpr widgets::Glyph search = 0xE412;  // sparkles
constexpr widgets::Glyph vault = 0xE10B;   // lock
constexpr widgets::Glyph sync = 0xE091;    // cloud-upload
constexpr widgets::Glyph about = 0xE0F9;   // info
constexpr widgets::Glyph voice = 0xE284;   // keyboard
constexpr widgets::Glyph image = 0xE0F6;   // image
constexpr widgets::Glyph file = 0xE0C0;    // file
constexpr widgets::Glyph format = 0xE185;  // align-left
constexpr widgets::Glyph paste = 0xE225;   // clipboard-copy
constexpr widgets::Glyph keep = 0xE242;    // gem
constexpr widgets::Glyph secret = 0xE4A3;  // key-round
constexpr widgets::Glyph timer = 0xE1E0;   // timer
constexpr widgets::Glyph size = 0xE530;    // weight
constexpr widgets::Glyph blocked = 0xE051; // ban
constexpr widgets::Glyph folder = 0xE0B9;  // external-link
constexpr widgets::Glyph refresh = 0xE145; // retry
constexpr widgets::Glyph plus = 0xE13D;    // plus
constexpr widgets::Glyph running = 0xE145; // an action in progress
constexpr widgets::Glyph done = 0xE226;    // circle-check
constexpr widgets::Glyph failed = 0xE193;  // triangle-alert
constexpr widgets::Glyph app = 0xE4B3;     // a running application
} // namespace SettingsGlyphs

// Text styles of the settings window.
[[nodiscard]] widgets::TextLabel::StyleFn labelStyle();   // a row's label: 13, strong text
[[nodiscard]] widgets::TextLabel::StyleFn captionStyle(); // a row's sub text: 11.5, secondary text
[[nodiscard]] widgets::TextLabel::StyleFn monoStyle(qreal size, QColor theme::TesraColors::*color);

// A text in a style; `name` becomes its object name (tests find texts by it).
[[nodiscard]] widgets::TextLabel* textLabel(const QString& text, widgets::TextLabel::StyleFn style, QWidget* parent,
                                            const QString& name = {});

// The pane title: the title in the headline style at 22 with "Learn more" for `helpKey` beside it.
[[nodiscard]] QWidget* paneTitle(const QString& title, const QString& helpKey, const widgets::HelpLinks& help,
                                 QWidget* parent);

// A section label: the text upper-cased in the small label style, with space above.
[[nodiscard]] QWidget* sectionLabel(const QString& text, QWidget* parent);

// Scrolls the pane that holds `w` just so far that `w` is seen whole. A line that came or grew below what the user
// looks at (a failure under a form, the outcome at the foot of a pane) would otherwise push the form's buttons, or
// itself, past the window's edge.
void keepInSight(QWidget* w);

// A settings button: a 30-high primary button with `accent`, else a 28-high ghost button (danger look with
// `danger`). No handler shows it disabled.
[[nodiscard]] widgets::GhostButton* settingsButton(const QString& label, std::optional<widgets::Glyph> icon,
                                                   std::function<void()> onTap, bool accent = false,
                                                   bool danger = false, QWidget* parent = nullptr);

// A passphrase input: characters hidden, no autocorrection or suggestions, `hint` as its placeholder.
[[nodiscard]] QLineEdit* passphraseInput(const QString& hint, QWidget* parent, const QString& name = {});

// A plain settings row: at the left a column with the label and, when given, the caption under it; at the
// right whatever the owner adds to `right`. Further content under the caption goes into `column`. A `leading`
// icon stands before the column as a toggle row's does, so the labels of a pane whose rows lead with icons line up.
struct PlainRow {
    widgets::SettingsRow* row = nullptr;
    widgets::TextLabel* label = nullptr;
    widgets::TextLabel* caption = nullptr; // null without a caption
    QVBoxLayout* column = nullptr;
    QHBoxLayout* right = nullptr;
};
[[nodiscard]] PlainRow plainRow(const QString& label, const std::optional<QString>& caption, bool last, QWidget* parent,
                                std::optional<widgets::Glyph> leading = std::nullopt);

// `content` behind a leading icon, placed as a toggle row places its icon (17 px and 10 px of space): for the
// blocks of a pane whose rows lead with icons.
[[nodiscard]] QWidget* withLeadingIcon(widgets::Glyph icon, QWidget* content, QWidget* parent);

// The label at the left and a monospaced value at the right; the value label is returned for updates.
struct ValueRow {
    widgets::SettingsRow* row = nullptr;
    widgets::TextLabel* value = nullptr;
};
[[nodiscard]] ValueRow valueRow(const QString& label, const QString& value, bool last, QWidget* parent);

// A text link in the accent colour (11.5, weight 500), underlined while hovered.
class AccentLink final : public widgets::Hoverable {
    Q_OBJECT
public:
    AccentLink(QString text, std::function<void()> onTap, QWidget* parent = nullptr);
    void setText(const QString& text);
    // The colour of the text; the accent by default.
    void setColor(theme::ColorFn color);
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    theme::ColorFn m_color;
};

// A compact row of segments in a rounded track; the selected one has the filled look. A click on any segment,
// the selected one included, calls the handler with its index.
class Segmented final : public QWidget {
    Q_OBJECT
public:
    Segmented(QStringList labels, int selected, std::function<void(int)> onChange, QWidget* parent = nullptr);

    void setSelected(int index);
    [[nodiscard]] int selected() const { return m_selected; }
    [[nodiscard]] QStringList labels() const { return m_labels; }
    // Clicks the segment, as a press of the pointer would.
    void click(int index);

private:
    QStringList m_labels;
    int m_selected;
    std::function<void(int)> m_onChange;
    QList<widgets::Hoverable*> m_segments;
};

// The status line under a running action: an in-progress icon while `running`, else a completed icon, or a
// warning in the danger colour when the text says the action `failed`, then the text in the monospaced style.
// Hidden while the text is empty.
class StatusLine final : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);
    void setStatus(const QString& text, bool running, bool failed = false);
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] QHBoxLayout* trailing() const { return m_trailing; }

private:
    widgets::GlyphView* m_icon;
    widgets::TextLabel* m_text;
    QHBoxLayout* m_trailing;
    bool m_running = false;
    bool m_failed = false;
};

// A bordered panel that opens under a row (set-up, restore, export and import panels).
class InlinePanel final : public QWidget {
    Q_OBJECT
public:
    explicit InlinePanel(QWidget* parent = nullptr);
    [[nodiscard]] QVBoxLayout* column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_column;
};

} // namespace tesra::ui::settings
