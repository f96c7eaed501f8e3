#pragma once

#include "data/account/actions/share_link.h"
#include "models/tesra.h"
#include "widgets/modal_frame.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace tesra {
class TimerHandle;
class TimerSource;
} // namespace tesra

namespace tesra::repo {
class TesraRepo;
}

namespace tesra::ui {
class ActionButton;
class MessageLine;
} // namespace tesra::ui

namespace tesra::ui::dialogs {

// Passes one item on: an offline QR code of a text item's own text, and an expiring encrypted link made
// through the repository, optionally good for one view. An item tagged "secret" asks first and defaults to one
// view. Closing and reopening starts afresh; nothing outlives the dialog.
class ShareDialog final : public widgets::ModalFrame {
    Q_OBJECT
public:
    struct Options {
        models::Tesra item;
        repo::TesraRepo* repo = nullptr;
        std::function<void()> onClose;
        TimerSource* timers = nullptr; // the copied check
    };

    struct Expiry {
        const char* label;
        qint64 seconds;
    };
    static constexpr Expiry kExpiries[] = {{"1 hour", 3600}, {"1 day", 86400}, {"7 days", 604800}};
    static constexpr int kMaxQrBytes = 1000;
    // The offline code's side, and the least it gives up to when the window is too short for the whole sheet.
    static constexpr int kQrSide = 200;
    static constexpr int kMinQrSide = 120;
    static constexpr int kWidth = 460;
    static constexpr int kMaxHeight = 640;
    static constexpr auto kCopiedFor = std::chrono::milliseconds(1600);

    explicit ShareDialog(Options options, QWidget* parent = nullptr);
    ~ShareDialog() override;

    // A text item with content gets the offline section; its code only when the UTF-8 text fits.
    [[nodiscard]] static bool qrEligible(const models::Tesra& item);
    [[nodiscard]] static bool qrFits(const models::Tesra& item);
    // "One-time view · expires Jan 5, 09:07": the link's expiry in local time.
    [[nodiscard]] static QString expiryLine(const account::ShareLink& link);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGate(QWidget* page);
    void buildBody(QWidget* page);
    // The parts of the body, top to bottom.
    QLayout* qrSection(QWidget* page);
    QLayout* linkSection(QWidget* page);
    QWidget* linkOptions(QWidget* page);
    QLayout* expiryRow();
    void passGate();
    QCoro::Task<void> create();
    QCoro::Task<void> copyLink();
    void showResult();
    void refresh();
    // Sizes the offline code so the body needs no scroll where the window allows.
    void fitOfflineCode();

    Options m_options;
    bool m_open = true;
    bool m_secret;
    bool m_gatePassed = false;
    int m_expiry = 1;
    bool m_oneTime;
    bool m_busy = false;
    std::optional<account::ShareLink> m_link;
    bool m_copied = false;
    std::unique_ptr<TimerHandle> m_copyTimer;

    QWidget* m_gate = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_contentQr = nullptr;
    QWidget* m_linkOptions = nullptr;
    QWidget* m_result = nullptr;
    QList<widgets::GhostButton*> m_segments;
    widgets::GhostButton* m_oneTimeButton = nullptr;
    widgets::TextLabel* m_oneTimeNote = nullptr;
    ActionButton* m_createButton = nullptr;
    MessageLine* m_error = nullptr;
};

} // namespace tesra::ui::dialogs
