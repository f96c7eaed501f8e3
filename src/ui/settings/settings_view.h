#pragma once

#include "ui/settings/settings_services.h"
#include "ui/settings/settings_sources.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QStackedWidget;

namespace tesra::ui::settings {

class SettingsPane;

// What the app shell (or the developer gallery) hands the settings window; fixed for its life.
struct SettingsInputs {
    // What the panes read and change; `SettingsSources::of(repository)` for a repository that offers them all.
    std::optional<SettingsSources> sources;
    std::function<void()> onClose;
    // The Sync and account pane's ways out; each may be absent (the gallery passes none).
    std::function<void()> onConnectCloud;
    std::function<void()> onDisconnect;
    std::function<void()> onSwitchAccount;
    std::function<QCoro::Task<void>()> onAfterConnect;
    std::function<void(const QString& name)> onRenameDevice;
    // The voice settings pane; present means the rail has "Voice".
    std::function<QWidget*()> voicePane;
    bool openOnSync = false;
    bool openOnVoice = false;
};

// The settings window: a 740 × 560 panel with a header, a rail of sections and the selected section's pane,
// every row reading the repository and changing it only through its setters. Panes are built once and
// updated in place on each repository notification.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    enum Section { general = 0, capture, searchAi, vault, sync, about, voice };
    static constexpr int kWidth = 740;
    static constexpr int kHeight = 560;

    SettingsView(SettingsInputs inputs, SettingsServices services, QWidget* parent = nullptr);
    ~SettingsView() override;

    // Which section opens first: Voice when asked and there is a voice pane, else Sync and account when asked,
    // else General.
    [[nodiscard]] static int startSection(bool openOnVoice, bool hasVoice, bool openOnSync);

    [[nodiscard]] int section() const { return m_section; }
    void selectSection(int index);
    [[nodiscard]] QStringList railLabels() const;
    // The pane of a section; null for a section that does not exist.
    [[nodiscard]] QWidget* pane(int index) const;
    [[nodiscard]] const SettingsServices& services() const { return m_services; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onRepo();
    QWidget* buildRail();

    SettingsInputs m_inputs;
    SettingsServices m_services;
    int m_section = 0;
    QList<QWidget*> m_navItems;
    QList<QWidget*> m_panes;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
};

} // namespace tesra::ui::settings
