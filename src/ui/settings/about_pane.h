#pragma once

#include "ui/settings/settings_pane.h"
#include "ui/settings/settings_services.h"

#include <memory>

namespace tesra {
class TimerHandle;
}

namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::settings {

struct PaneContext;
struct SettingsInputs;

// Identity and version, the manual update check with in-place update, logs, diagnostics, the tour replay, the
// privacy statement and the links (with the licences page).
class AboutPane final : public SettingsPane {
    Q_OBJECT
public:
    explicit AboutPane(const PaneContext& context, QWidget* parent = nullptr);
    ~AboutPane() override;

    void refresh() override;
    void checkUpdates();
    void installUpdate();
    void copyDiagnostics();
    void openLogs();
    void openLicenses();
    // Reads the application's version once, when the pane is made.
    QCoro::Task<void> loadVersion();

    [[nodiscard]] QString version() const { return m_version; }
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] bool checking() const { return m_checking; }
    [[nodiscard]] bool checkFailed() const { return m_checkFailed; }
    [[nodiscard]] bool copied() const { return m_copied; }
    // "Tesra 1.2.3 · <os> · device "name"".
    [[nodiscard]] QString diagnosticsText() const;

    // The web site's pages the pane links to.
    static constexpr auto kSite = "https://tesra.app";
    static constexpr auto kSupport = "mailto:support@tesra.app";

private:
    QCoro::Task<void> runCheck();
    QCoro::Task<void> runInstall();
    QCoro::Task<void> runCopy();
    void open(const QString& address);

    const SettingsInputs& m_inputs;
    QString m_version;
    bool m_checking = false;
    QString m_message;
    bool m_checkFailed = false;
    std::optional<UpdateInfo> m_update;
    bool m_installing = false;
    bool m_copied = false;
    std::unique_ptr<TimerHandle> m_copiedTimer;

    widgets::TextLabel* m_versionValue;
    widgets::GhostButton* m_check;
    widgets::GhostButton* m_copy;
    QWidget* m_messageBox;
    widgets::TextLabel* m_messageText;
    widgets::GhostButton* m_updateNow;
    widgets::GhostButton* m_downloadPage;
    widgets::TextLabel* m_notes;
};

} // namespace tesra::ui::settings
