#pragma once

#include <QWidget>

namespace tesra::ui::gallery {

enum class SetupKind { checking, newAccount, existing, error };

// A drawing of the first-run setup card in one of its four states, 480 wide, for the gallery: checking the
// account (a spinner), choosing a passphrase for a new account, entering the passphrase of an existing one, and
// the server out of reach. Its fields are drawings and its buttons do nothing.
class SetupView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;

    explicit SetupView(SetupKind kind, QWidget* parent = nullptr);
    [[nodiscard]] SetupKind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildChecking();
    void buildPassphrase(bool newAccount);
    void buildError();

    SetupKind m_kind;
};

} // namespace tesra::ui::gallery
