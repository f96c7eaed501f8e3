#pragma once

#include "crypto/passphrase_strength.h"
#include "theme/tesra_colors.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace tesra::widgets {
class GhostButton;
class GhostIconButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui {

class StrengthMeter;

// The colours of a strength band: the meter's fill, the chip's fill and the chip's word.
struct BandLook {
    QString word;
    QColor bar;
    QColor chipFill;
    QColor chipInk;
};
[[nodiscard]] BandLook bandLook(crypto::PassphraseBand band, const theme::TesraColors& c);

// The one input through which a passphrase that seals data is chosen (the vault passphrase at first run and in
// the security screen, the backup passphrase): bullets until "Show", a strength meter with its band chip that
// follows every keystroke, a warning line while the passphrase is weak, and "Suggest a passphrase". The screen
// that hosts it reads `text()` and compares it with its own repeat input, which Suggest empties. The input is
// marked sensitive for input methods, offers no predictions and keeps the text exactly as typed.
class VaultPassphraseField final : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kWarning = "Short passphrases are the weakest link in your vault. Try the suggestion.";

    // `confirm` is the host's repeat input beside the field; the field only clears it.
    VaultPassphraseField(QString hint, QLineEdit* confirm, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] QLineEdit* input() const { return m_input; }
    [[nodiscard]] bool obscured() const { return m_obscured; }
    void setObscured(bool obscured);
    // Fills a new suggestion, empties the repeat input and shows the words.
    void suggest();

    // What the field shows now, for tests and the host's own checks.
    [[nodiscard]] std::optional<crypto::PassphraseStrength> strength() const; // none while empty
    [[nodiscard]] bool meterShown() const;
    [[nodiscard]] bool warningShown() const;
    [[nodiscard]] QString bandWord() const;
    [[nodiscard]] widgets::GhostIconButton* revealButton() const { return m_reveal; }
    [[nodiscard]] widgets::GhostButton* suggestButton() const { return m_suggest; }

signals:
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh(const QString& text);

    QPointer<QLineEdit> m_confirm;
    QLineEdit* m_input;
    widgets::TextLabel* m_placeholder;
    widgets::GhostIconButton* m_reveal;
    StrengthMeter* m_meter;
    widgets::GhostButton* m_suggest;
    widgets::TextLabel* m_warning;
    QWidget* m_warningGap;
    bool m_obscured = true;
    std::optional<crypto::PassphraseStrength> m_strength;
};

} // namespace tesra::ui
