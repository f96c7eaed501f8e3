#pragma once

#include "ui/settings/settings_pane.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class QLayout;

namespace tesra::widgets {
class GhostButton;
class SettingsToggleRow;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::settings {

class HotkeyRow;
class Segmented;
struct PaneContext;

// Start-up, menu-bar icon, shortcuts, looks, paste behaviour, sounds, the Accessibility permission and the
// optional power features.
class GeneralPane final : public SettingsPane {
    Q_OBJECT
public:
    enum class Access { pending, allowed, notAllowed };

    explicit GeneralPane(const PaneContext& context, QWidget* parent = nullptr);

    void refresh() override;
    // Asks the host, without the system prompt, whether the application may press keys.
    void checkAccessibility();
    void grantAccessibility();

    [[nodiscard]] Access access() const { return m_access; }

private:
    // The blocks of the pane, top to bottom.
    widgets::SettingsToggleRow* toggleRow(const QString& name, const QString& label, const QString& sub,
                                          std::function<bool()> read, std::function<void(bool)> write,
                                          bool last = false);
    QLayout* shortcutRows();
    QWidget* changeShortcutHelp();
    QWidget* choiceRow(const char* name, const QString& label, const std::optional<QString>& caption,
                       const QStringList& options, int selected, std::function<void(int)> onPick, Segmented*& choice);
    QWidget* accessRow();

    QCoro::Task<void> refreshAccessibility();
    QCoro::Task<void> grant();

    QList<std::pair<widgets::SettingsToggleRow*, std::function<bool()>>> m_toggles;
    Segmented* m_appearance;
    Segmented* m_popupSize;
    QList<HotkeyRow*> m_hotkeys; // history, mini, capture, promote, quick paste 1-5, stack push, stack pop
    QWidget* m_accessSection;
    QWidget* m_accessRow;
    widgets::TextLabel* m_accessState;
    widgets::GhostButton* m_grantPrimary;
    widgets::GhostButton* m_grantGhost;
    widgets::GhostButton* m_recheck;
    Access m_access = Access::pending;
    bool m_granting = false;
};

} // namespace tesra::ui::settings
