#pragma once

#include "data/sync/sync_status.h"
#include "ui/popup/layers/overlay_layer.h"

#include <functional>

namespace tesra::ui {

// Why the server refused one item: the reason, a sub-line for a conflict, how long ago, and "Retry".
class SyncPopover final : public FloatingCard {
    Q_OBJECT
public:
    // The heights the card is placed by: with the sub-line, and without.
    static constexpr int kTallHeight = 128;
    static constexpr int kShortHeight = 108;

    SyncPopover(const sync::SyncRejection& rejection, qint64 now, std::function<void()> onRetry,
                QWidget* parent = nullptr);

    // The height the card is placed by for a refusal of `status`.
    [[nodiscard]] static int placementHeight(int status);
    [[nodiscard]] QString reason() const;
    [[nodiscard]] QString ageText() const;
    [[nodiscard]] bool hasSubLine() const;
};

} // namespace tesra::ui
