#pragma once

#include "data/ai/kestle_status.h"
#include "ui/settings/settings_pane.h"

#include <memory>
#include <optional>

namespace tesra {
class TimerHandle;
}

namespace tesra::widgets {
class GhostButton;
class SettingsToggle;
class SettingsToggleRow;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::settings {

class AccentLink;
class Segmented;
struct PaneContext;

// On-device AI enrichment: its switch, status and backlog, which analyses run and how hard, the downloaded
// models, and personalised ranking.
class SearchAiPane final : public SettingsPane {
    Q_OBJECT
public:
    explicit SearchAiPane(const PaneContext& context, QWidget* parent = nullptr);
    ~SearchAiPane() override;

    void refresh() override;
    // Reloads the models size whenever the AI status changed since the last notification.
    void repoChanged() override;
    void loadModelsBytes();
    void removeModels();
    void clearLearnedRanking();

    [[nodiscard]] std::optional<qint64> modelsBytes() const { return m_modelsBytes; }

    [[nodiscard]] static QString statusText(ai::KestleStatus status);

private:
    // The blocks of the pane, top to bottom.
    QWidget* enrichRow();
    QLayout* toggleRows();
    QWidget* speedRow();
    QWidget* describeHistoryRow();
    QWidget* modelsRow();
    QWidget* personalRankRow();
    QWidget* clearRankingRow();

    QCoro::Task<void> readModelsBytes();
    QCoro::Task<void> runRemove();

    ai::KestleStatus m_lastStatus;
    std::optional<qint64> m_modelsBytes;
    QString m_message;
    bool m_cleared = false;
    std::unique_ptr<TimerHandle> m_clearedTimer;
    std::unique_ptr<TimerHandle> m_messageTimer;

    widgets::SettingsToggle* m_enrich;
    widgets::TextLabel* m_status;
    widgets::TextLabel* m_tagging;
    widgets::TextLabel* m_vectors;
    QList<std::pair<widgets::SettingsToggleRow*, std::function<bool()>>> m_toggles;
    widgets::SettingsToggleRow* m_describeEverything;
    QWidget* m_speedRow;
    Segmented* m_speed;
    QWidget* m_modelsRow;
    widgets::TextLabel* m_modelsCaption;
    widgets::TextLabel* m_modelsMessage;
    widgets::TextLabel* m_modelsSize;
    widgets::GhostButton* m_remove;
    widgets::SettingsToggleRow* m_personal;
    QWidget* m_clearRow;
    AccentLink* m_clear;
};

} // namespace tesra::ui::settings
