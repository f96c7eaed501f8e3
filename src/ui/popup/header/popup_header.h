#pragma once

#include "ui/popup/header/sync_chip.h"
#include "widgets/hairline_box.h"

#include <functional>

namespace tesra::widgets {
class GhostButton;
}

namespace tesra::ui {

class CoachTargets;

struct PopupHeaderFields {
    SyncChipFields chip;
    std::function<void()> onOpenSettings;
    std::function<void()> onClose;
    std::function<void()> onTags;
    std::function<void()> onCompose;
    bool pinned = false;
    std::function<void()> onTogglePin; // absent: no pin button
};

// The top row of the full picker: the wordmark, the sync chip and the compose, tags, pin, settings and close
// buttons. Updated in place; the compose and settings buttons are tour targets.
class PopupHeader final : public widgets::HairlineBox {
    Q_OBJECT
public:
    static constexpr auto kComposeKey = "compose";
    static constexpr auto kSettingsKey = "settings";

    PopupHeader(CoachTargets& targets, QWidget* parent = nullptr);

    void setFields(PopupHeaderFields fields);

    [[nodiscard]] SyncChip* chip() const { return m_chip; }

private:
    PopupHeaderFields m_fields;
    SyncChip* m_chip;
    widgets::GhostButton* m_compose;
    widgets::GhostButton* m_tags;
    widgets::GhostButton* m_pin;
    widgets::GhostButton* m_settings;
    widgets::GhostButton* m_close;
};

} // namespace tesra::ui
