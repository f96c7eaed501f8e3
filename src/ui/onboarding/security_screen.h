#pragma once

#include "crypto/secret_bytes.h"
#include "ui/onboarding/recovery_kit_screen.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace tesra::ui {

class ActionButton;
class DrillRow;
class MessageLine;
class Navigator;
class VaultPassphraseField;

// The account's security actions on one page: the recovery kit, the vault passphrase, and for an account of the
// hosted service the e-mail, signing out everywhere and deleting the account. It only gathers input, confirms
// and reports; the callbacks do the work and fail with a sentence for the user.
class SecurityScreen final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        crypto::SecretBytes masterKey;
        QString email; // empty when there is none
        std::function<QCoro::Task<void>(QString passphrase)> changePassphrase;
        // The three below only for an account of the hosted service.
        std::function<QCoro::Task<void>(QString email)> changeEmail;
        std::function<QCoro::Task<void>()> signOutEverywhere;
        std::function<QCoro::Task<void>()> deleteAccount;
        std::function<void()> onDisconnect; // unbinds sync on this device
        Navigator* navigator = nullptr;     // the kit page and the confirmations
        RecoveryKitScreen::Options kit;     // copy, timers, help links and download of the kit page
        std::function<void()> onClose;
    };

    explicit SecurityScreen(Options options, QWidget* parent = nullptr);

    void close();
    [[nodiscard]] bool busy() const { return m_busy; }

private:
    // The parts of the body, top to bottom.
    QWidget* kitRow(QWidget* body);
    QWidget* passphraseRow(QWidget* body);
    QWidget* passphraseSection(QWidget* body);
    QLayout* accountRows(QWidget* body);

    void openKit();
    void togglePassphrase();
    void toggleEmail();
    QCoro::Task<void> submitPassphrase();
    QCoro::Task<void> submitEmail();
    QCoro::Task<void> signOutEverywhere();
    QCoro::Task<void> deleteAccount();
    void startBusy();
    void fail(const std::exception_ptr& failure);
    void refresh();

    Options m_options;
    bool m_open = true;
    bool m_busy = false;
    bool m_passphraseOpen = false;
    bool m_emailOpen = false;
    QString m_error;
    QString m_info;

    DrillRow* m_passphraseRow;
    DrillRow* m_emailRow = nullptr;
    DrillRow* m_signOutRow = nullptr;
    DrillRow* m_deleteRow = nullptr;
    QWidget* m_passphraseSection;
    VaultPassphraseField* m_newPassphrase;
    QLineEdit* m_repeat;
    ActionButton* m_passphraseButton;
    QWidget* m_emailSection = nullptr;
    QLineEdit* m_newEmail = nullptr;
    ActionButton* m_emailButton = nullptr;
    MessageLine* m_errorLine;
    MessageLine* m_infoLine;
};

} // namespace tesra::ui
