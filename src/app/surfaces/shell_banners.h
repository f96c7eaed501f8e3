#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::app {

// The notices the shell stands above the picker, in this order.
enum class BannerKind { signedOut, verify, demo, searchRebuild };

// What decides which banners show.
struct BannerFacts {
    bool signedOut = false;
    bool emailUnverified = false;
    bool verifyDismissed = false; // in this run
    bool isDemo = false;
    bool demoNudgeDismissed = false;
    int vectorBacklog = 0;
};

// The banners to show, top to bottom.
[[nodiscard]] QList<BannerKind> bannersFor(const BannerFacts& facts);

// A count with "," between groups of three digits from the right: 1234567 → "1,234,567".
[[nodiscard]] QString groupThousands(qint64 count);

// "Improving search: 1,234 items left. Results get better as it finishes."
[[nodiscard]] QString searchRebuildMessage(int itemsLeft);

// What the banners' buttons do.
struct BannerActions {
    std::function<void()> signIn;
    std::function<void()> resendEmail;
    std::function<void()> dismissVerify;
    std::function<void()> createVault;
    std::function<void()> dismissDemo;
};

// One banner: a full-width strip in `surface` with a bottom hairline, an accent icon, the message, at most one
// ghost button and, when it can be dismissed, a dismiss icon.
class ShellBanner final : public QWidget {
    Q_OBJECT
public:
    ShellBanner(char32_t icon, const QString& message, const QString& actionLabel, std::function<void()> onAction,
                std::function<void()> onDismiss, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    [[nodiscard]] QString message() const;
    [[nodiscard]] widgets::GhostButton* actionButton() const { return m_action; }
    [[nodiscard]] widgets::GhostButton* dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    widgets::TextLabel* m_message;
    widgets::GhostButton* m_action = nullptr;
    widgets::GhostButton* m_dismiss = nullptr;
};

// The column of banners above the picker, updated in place: each banner is made once and shown or hidden.
class BannerColumn final : public QWidget {
    Q_OBJECT
public:
    explicit BannerColumn(BannerActions actions, QWidget* parent = nullptr);
    void update(const BannerFacts& facts);
    [[nodiscard]] QList<BannerKind> shown() const;
    [[nodiscard]] ShellBanner* banner(BannerKind kind) const;

private:
    QList<ShellBanner*> m_banners; // by BannerKind
};

} // namespace tesra::app
