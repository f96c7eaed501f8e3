#pragma once

#include "data/account/auth/supabase_auth.h"
#include "widgets/hoverable.h"

namespace tesra::ui {

// The full-width sign-in button of one identity provider, in the provider's own colours with its mark; without
// an action it is disabled and drawn at 45 % opacity.
class OAuthButton final : public widgets::Hoverable {
    Q_OBJECT
public:
    OAuthButton(account::SupabaseProvider provider, std::function<void()> onPressed, QWidget* parent = nullptr);

    [[nodiscard]] static QString label(account::SupabaseProvider provider);
    // ":/assets/brand/<provider>.svg"
    [[nodiscard]] static QString iconPath(account::SupabaseProvider provider);
    [[nodiscard]] account::SupabaseProvider provider() const { return m_provider; }
    [[nodiscard]] QSize sizeHint() const override { return {380, 50}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void handlerChanged() override { update(); }

private:
    account::SupabaseProvider m_provider;
};

} // namespace tesra::ui
