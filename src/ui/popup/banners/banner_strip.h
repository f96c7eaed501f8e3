#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace tesra::ui {

class NoticeBanner;
class PausedBanner;
class SyncNudgeCard;

// Which banners show and what they say; decided by the window from the shell's values and the repository.
struct BannerFields {
    bool connect = false;
    int mergeOffers = 0; // 0: no merge-offer banner
    bool secondVault = false;
    std::optional<QString> pausedText; // none: capture runs
    std::function<void()> onResume;    // absent: no "Resume"
    bool syncNudge = false;
};

struct BannerActions {
    std::function<void()> onConnect;
    std::function<void()> onReview;
    std::function<void()> onLinkVault;
    std::function<void()> onHideSecondVault;
    std::function<void()> onAddPhone;
    std::function<void()> onNotNow;
};

// The banners between the header and the search field, top to bottom: browsing locally, items of a previous
// account, a possible second vault, capture paused, and the card offering to add a phone. Updated in place;
// the card is made the first time it shows.
class BannerStrip final : public QWidget {
    Q_OBJECT
public:
    explicit BannerStrip(BannerActions actions, QWidget* parent = nullptr);

    void setFields(const BannerFields& fields);

    [[nodiscard]] NoticeBanner* connectBanner() const { return m_connect; }
    [[nodiscard]] NoticeBanner* mergeBanner() const { return m_merge; }
    [[nodiscard]] NoticeBanner* secondVaultBanner() const { return m_secondVault; }
    [[nodiscard]] PausedBanner* pausedBanner() const { return m_paused; }
    [[nodiscard]] SyncNudgeCard* nudgeCard() const { return m_nudge; }
    // The banners shown, by object name, top to bottom.
    [[nodiscard]] QStringList shown() const;

private:
    BannerActions m_actions;
    NoticeBanner* m_connect;
    NoticeBanner* m_merge;
    NoticeBanner* m_secondVault;
    PausedBanner* m_paused;
    SyncNudgeCard* m_nudge = nullptr;
};

} // namespace tesra::ui
