#pragma once

class QWidget;

namespace tesra::ui::settings {

struct SettingsInputs;
struct SettingsServices;
struct SettingsSources;

// What every pane is built from. All three outlive the panes (the settings window owns them).
struct PaneContext {
    const SettingsSources& sources;
    const SettingsServices& services;
    const SettingsInputs& inputs;
};

// The sections of the settings window, in rail order.
[[nodiscard]] QWidget* makeGeneralPane(const PaneContext& context);
[[nodiscard]] QWidget* makeCapturePane(const PaneContext& context);
[[nodiscard]] QWidget* makeSearchAiPane(const PaneContext& context);
[[nodiscard]] QWidget* makeStoragePane(const PaneContext& context);
[[nodiscard]] QWidget* makeSyncPane(const PaneContext& context);
[[nodiscard]] QWidget* makeAboutPane(const PaneContext& context);

} // namespace tesra::ui::settings
