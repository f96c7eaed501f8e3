#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace tesra {
class Lifetime;
}

namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::gallery {

// The gallery's connect card: a server URL, a device token and the vault passphrase, handed to `onConnect`,
// which answers nothing on success or a sentence to show. It checks nothing itself: empty fields go through.
class ConnectView final : public QWidget {
    Q_OBJECT
public:
    using Connect = std::function<QCoro::Task<std::optional<QString>>(QString url, QString token, QString passphrase)>;

    static constexpr auto kConnect = "Connect and decrypt";
    static constexpr auto kConnecting = "Connecting\u2026";

    ConnectView(QString initialUrl, QString initialToken, Connect onConnect, QWidget* parent = nullptr);
    ~ConnectView() override;

    // The button: URL and token trimmed, the passphrase exactly as typed.
    QCoro::Task<void> submit();

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] std::optional<QString> error() const { return m_error; }
    [[nodiscard]] QLineEdit* urlInput() const { return m_url; }
    [[nodiscard]] QLineEdit* tokenInput() const { return m_token; }
    [[nodiscard]] QLineEdit* passphraseInput() const { return m_passphrase; }
    [[nodiscard]] widgets::GhostButton* connectButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();

    Connect m_onConnect;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_token = nullptr;
    QLineEdit* m_passphrase = nullptr;
    QWidget* m_errorRow = nullptr;
    widgets::TextLabel* m_errorText = nullptr;
    widgets::GhostButton* m_button = nullptr;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::unique_ptr<Lifetime> m_lifetime;
};

} // namespace tesra::ui::gallery
