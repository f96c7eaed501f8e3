#pragma once

#include "widgets/modal_frame.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;

namespace tesra::sync {
class ApiClient;
}

namespace tesra::widgets {
class GlyphView;
}

namespace tesra::ui {

class ActionButton;
class ChoiceCard;
class MessageLine;
class Navigator;

// Asks where this desktop syncs: the hosted service, which it only hands back to the caller, or the user's own
// server, for which it gathers the address, the vault passphrase and an optional enrolment secret, tests the
// address and hands the three to the caller. It keeps nothing once closed.
class ConnectDialog final : public widgets::ModalFrame {
    Q_OBJECT
public:
    // The caller's connect: nothing once this device is connected, else the sentence that says why not.
    using SelfHost = std::function<QCoro::Task<std::optional<QString>>(QString url, QString passphrase,
                                                                       std::optional<QString> enrollSecret)>;
    struct Options {
        sync::ApiClient* api = nullptr; // the server test
        std::function<void()> onCloud;
        SelfHost onSelfHost;
        std::function<void()> onClose; // the opener takes the dialog off
    };
    enum class Health { unknown, checking, ok, bad };

    static constexpr int kWidth = 460;
    static constexpr auto kHealthWait = std::chrono::seconds(6);

    explicit ConnectDialog(Options options, QWidget* parent = nullptr);

    // The address as it is sent and tested: trimmed, "http://" added without a scheme, trailing "/" removed;
    // none when nothing but blanks was typed.
    [[nodiscard]] static std::optional<QString> normalizedUrl(const QString& typed);

    void close();
    [[nodiscard]] int step() const { return m_step; }
    [[nodiscard]] Health health() const { return m_health; }

private:
    QWidget* buildChooser();
    QWidget* buildForm();
    QHBoxLayout* buildHealthRow();
    QHBoxLayout* buildPassphraseRow();
    QWidget* buildSecretSection();
    QWidget* buildErrorRow();
    void choose(bool cloud);
    void next();
    void back();
    QCoro::Task<void> test();
    QCoro::Task<void> connectToServer();
    void toggleAdvanced();
    void refresh();

    Options m_options;
    bool m_open = true;
    int m_step = 0;
    bool m_cloud = true;
    bool m_advanced = false;
    bool m_connecting = false;
    Health m_health = Health::unknown;
    std::optional<QString> m_error;

    QWidget* m_chooser;
    QWidget* m_form;
    ChoiceCard* m_cloudCard;
    ChoiceCard* m_serverCard;
    QLineEdit* m_address;
    QLineEdit* m_passphrase;
    QLineEdit* m_secret;
    QWidget* m_secretSection;
    widgets::GhostButton* m_testButton;
    widgets::GlyphView* m_healthDot;
    MessageLine* m_healthLine;
    widgets::GhostButton* m_advancedButton;
    QWidget* m_errorRow;
    MessageLine* m_errorLine;
    widgets::GhostButton* m_backButton;
    ActionButton* m_connectButton;
};

// Shows the connect dialog on `navigator` and completes when it has closed, whichever way.
[[nodiscard]] QCoro::Task<void> showConnectDialog(Navigator& navigator, sync::ApiClient& api,
                                                  std::function<void()> onCloud, ConnectDialog::SelfHost onSelfHost);

} // namespace tesra::ui
