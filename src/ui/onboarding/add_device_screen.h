#pragma once

#include "crypto/secret_bytes.h"
#include "data/account/devices/device_directory.h"
#include "theme/tesra_colors.h"
#include "widgets/glyph.h"
#include "widgets/learn_more.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tesra {
class Clock;
}

namespace tesra::account {
class HttpRelay;
class TrustedDevicePairing;
} // namespace tesra::account

namespace tesra::ui {

// Makes the pairing relay client that sends `tokens` as its bearer token, on the server this desktop is bound
// to; failures pass through.
using RelayMaker = std::function<QCoro::Task<std::shared_ptr<account::HttpRelay>>(account::TokenSource tokens)>;

// Hands the vault master key to a new device: opens a pairing on the relay, shows its QR code (and, for an
// account, the typed code), waits for the new device, shows the check code both screens must agree on and,
// once the user approves, delivers the key sealed for that device. An expired code is replaced by a fresh one
// up to seven times in a row.
class AddDeviceScreen final : public QWidget {
    Q_OBJECT
public:
    enum class Phase { starting, waiting, confirm, delivering, done, error };

    struct Options {
        crypto::SecretBytes masterKey;
        account::TokenSource tokenFn;
        // With an account: a version 2 pairing with a typed code and the web pairing link; without: a QR text only.
        std::optional<QString> accountId;
        std::optional<QString> email; // only written into the web pairing link
        RelayMaker relay;
        QString pairingPage; // the web pairing page the QR link points at
        const Clock* clock = nullptr;
        widgets::HelpLinks help;
        // A passing notice over the window ("Pairing canceled. Nothing was shared.").
        std::function<void(const QString& text)> notify;
        std::function<void()> onClose; // the opener takes the screen off
    };

    // Replacements of an expired code in one series, after the first code.
    static constexpr int kMaxRemints = 7;

    explicit AddDeviceScreen(Options options, QWidget* parent = nullptr);
    ~AddDeviceScreen() override;

    // The screen goes: the open pairing is cancelled (its keys zeroed, its wait ended silently).
    void close();

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] const std::optional<QString>& qrText() const { return m_qrText; }
    [[nodiscard]] const std::optional<QString>& typedCode() const { return m_typedCode; }
    [[nodiscard]] const std::optional<QString>& checkCode() const { return m_checkCode; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] int remints() const { return m_remints; }
    [[nodiscard]] bool pairingOpen() const { return m_pairing != nullptr; }

private:
    // The page of each phase, made anew on every change of phase.
    void clearPage();
    void buildWaiting();
    void buildConfirm();
    void buildError();
    void addHeading(const QString& text);
    void addNote(const QString& text, const char* name);
    void addAction(const QString& label, bool primary, std::function<void()> run, const char* name);
    void addIcon(widgets::Glyph glyph, QColor theme::TesraColors::*color);
    void addSpinner(int size);

    QCoro::Task<void> begin();
    void remint();
    void restart();
    QCoro::Task<void> approve();
    void cancelApproval();
    void dropPairing();
    void setPhase(Phase phase);
    void rebuild();
    void addCodeBox(const QString& text, qreal size, qreal spacing, const char* name);

    Options m_options;
    bool m_open = true;
    Phase m_phase = Phase::starting;
    std::optional<QString> m_qrText;
    std::optional<QString> m_typedCode;
    std::optional<QString> m_checkCode;
    std::optional<QString> m_error;
    // Shared with the waits in flight, which may outlive the screen or the code they belong to.
    std::shared_ptr<account::TrustedDevicePairing> m_pairing;
    int m_remints = 0;
    // Counts the pairings opened: a wait that resumes for an older one changes nothing.
    int m_generation = 0;
    QWidget* m_body;
    QVBoxLayout* m_column;
};

} // namespace tesra::ui
