#pragma once

#include <QWidget>

#include <functional>

namespace tesra::ui {

// The card that offers to bring the clipboard to a phone: its title and text, a close icon and "Not now" (both
// snooze it) and "Add a phone". `inPicker` is set by the picker window, which shows it between its banners.
class SyncNudgeCard final : public QWidget {
    Q_OBJECT
public:
    SyncNudgeCard(bool inPicker, std::function<void()> onAddPhone, std::function<void()> onNotNow,
                  QWidget* parent = nullptr);

    static constexpr auto kTitle = "Get your clipboard on your phone";
    static constexpr auto kBody =
        "Everything you copy here shows up on your phone a second later. The phone app is free.";

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_inPicker;
};

} // namespace tesra::ui
