#pragma once

#include "platform/apps/foreground_app.h"
#include "ui/settings/settings_pane.h"

class QLayout;
class QScrollArea;

namespace tesra::widgets {
class GhostButton;
class SettingsToggleRow;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::dialogs {
class FlowLayout;
}

namespace tesra::ui::settings {

class SizeSlider;
struct PaneContext;

// What kinds of copies become items, formatting, secrets, automatic keeping, the size limit and the
// applications whose copies are never captured (with a picker of the running applications).
class CapturePane final : public SettingsPane {
    Q_OBJECT
public:
    explicit CapturePane(const PaneContext& context, QWidget* parent = nullptr);

    void refresh() override;
    // Opens the picker, or reloads it while it is open.
    void openBlockPicker();
    void closeBlockPicker();

    [[nodiscard]] bool pickerOpen() const { return m_pickerOpen; }
    [[nodiscard]] bool pickerLoading() const { return m_pickerLoading; }
    [[nodiscard]] SizeSlider* slider() const { return m_slider; }
    // The keys the picker offers now (running applications not blocked yet).
    [[nodiscard]] QStringList offeredKeys() const;
    // The chips of the blocklist, in order.
    [[nodiscard]] QStringList blockedKeys() const;

private:
    // The blocks of the pane, top to bottom.
    QLayout* toggleRows();
    QWidget* sizeRow();
    QWidget* neverCaptureBlock();
    QWidget* blockPicker(QWidget* block);

    QCoro::Task<void> loadRunningApps();
    void rebuildChips();
    void rebuildPicker();

    QList<std::pair<widgets::SettingsToggleRow*, std::function<bool()>>> m_toggles;
    SizeSlider* m_slider;
    widgets::TextLabel* m_sizeText;
    QWidget* m_chipBox;
    dialogs::FlowLayout* m_chips;
    QStringList m_shownChips;
    widgets::GhostButton* m_addApp;
    QWidget* m_picker;
    widgets::GhostButton* m_refresh;
    widgets::TextLabel* m_pickerNote;
    QScrollArea* m_pickerScroll;
    QWidget* m_pickerList;
    QStringList m_shownOffers;
    bool m_pickerOpen = false;
    bool m_pickerLoading = false;
    QList<platform::RunningApp> m_running;
};

} // namespace tesra::ui::settings
