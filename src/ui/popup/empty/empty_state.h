#pragma once

#include "widgets/glyph.h"
#include "widgets/learn_more.h"

#include <QScrollArea>

#include <optional>

namespace tesra::widgets {
class TextLabel;
}

namespace tesra::ui {

class HintPill;

// What fills the list area when there is nothing to list: a square card tile with a symbol in `hint`, a title, a
// centred body, then optional hint pills, a help link and a tip. It scrolls when it does not fit.
class EmptyState final : public QScrollArea {
    Q_OBJECT
public:
    struct Options {
        std::optional<widgets::Glyph> symbol; // absent: the gem mark
        QString title;
        QString body;
        std::optional<std::pair<widgets::Glyph, QString>> pill;
        // The help link under the body: key, label.
        std::optional<std::pair<QString, QString>> help;
        widgets::HelpLinks links;
        std::optional<QString> tip;
    };
    explicit EmptyState(Options options, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // Shows the pill with this text, or hides it.
    void setPillText(const std::optional<QString>& text);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString body() const;
    [[nodiscard]] std::optional<QString> pillText() const;

private:
    widgets::TextLabel* m_title;
    widgets::TextLabel* m_body;
    HintPill* m_pill = nullptr;
};

// The three empty views of the picker.
[[nodiscard]] EmptyState* emptyHistoryView(QWidget* parent = nullptr);
// `vaultBody` is the body text with the platform's key names.
[[nodiscard]] EmptyState* emptyVaultView(const QString& vaultBody, widgets::HelpLinks links, QWidget* parent = nullptr);
[[nodiscard]] EmptyState* noMatchesView(QWidget* parent = nullptr);

// "No results for “…”" around the query label, as typed.
[[nodiscard]] QString noMatchesTitle(const QString& queryLabel);
// The empty Vault's pill text for a keep hotkey label; none without a label.
[[nodiscard]] std::optional<QString> keepHotkeyPill(const QString& keepHotkeyLabel);

} // namespace tesra::ui
