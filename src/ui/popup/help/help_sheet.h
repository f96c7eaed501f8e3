#pragma once

#include "platform/host_os.h"
#include "ui/popup/popup_host.h"
#include "widgets/modal_frame.h"

#include <functional>

class QScrollArea;

namespace tesra::ui {

// One section of the help sheet: its kicker title and its (keys, description) rows.
struct HelpSection {
    QString title;
    QList<ShortcutHint> rows;
};

// The sections the sheet lists: search syntax, the window's keys (in the platform's key names), the mouse, and,
// when the shell gave any, the global hotkeys. Enter reads as what it does now: `enterPastes` when picking an item
// also pastes it ("Paste directly on select"), else it only copies.
[[nodiscard]] QList<HelpSection> helpSections(const QList<ShortcutHint>& globalShortcuts, platform::HostOs os,
                                              bool enterPastes);

// "Search and shortcuts": a 400 px card at most 460 px high whose body scrolls; it never closes itself.
class HelpSheet final : public widgets::ModalFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kMaxHeight = 460;
    static constexpr int kKeysColumn = 128;

    HelpSheet(const QList<ShortcutHint>& globalShortcuts, platform::HostOs os, bool enterPastes,
              widgets::HelpLinks links, std::function<void()> onClose, QWidget* parent = nullptr);

    [[nodiscard]] QScrollArea* body() const { return m_body; }
    [[nodiscard]] QSize sizeHint() const override;

private:
    QScrollArea* m_body;
};

} // namespace tesra::ui
