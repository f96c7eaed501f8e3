#pragma once

#include "data/sync/sync_status.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tesra::widgets {
class TooltipBubble;
}

namespace tesra::ui {

struct SyncChipFields {
    sync::SyncState state;
    bool busy = false;
    std::function<void()> onTap;          // absent: the chip is inert
    std::optional<QString> tooltip;       // shown after the pointer rests 500 ms
    std::optional<double> uploadFraction; // a blob upload runs
    // No account is bound, so nothing syncs: the chip says the items stay here rather than claiming "Synced".
    bool local = false;
};

// What the chip shows, in the order of precedence: an upload, a sync under way, then the state.
struct SyncChipLook {
    enum class Indicator { progress, spinner, dot, pendingIcon, offlineIcon, ring };
    Indicator indicator = Indicator::dot;
    QString text;
};
[[nodiscard]] SyncChipLook syncChipLook(const SyncChipFields& fields);

// The chip's tooltip while sync is on: when the last pull finished, and that a click syncs now.
[[nodiscard]] QString lastSyncLabel(const std::optional<QDateTime>& lastSyncedAt, qint64 nowSecs);

// The header's sync status: a small indicator and a word. Painted; the spinner turns only while shown.
class SyncChip final : public QWidget {
    Q_OBJECT
public:
    explicit SyncChip(QWidget* parent = nullptr);

    void setFields(SyncChipFields fields);
    [[nodiscard]] const SyncChipLook& look() const { return m_look; }
    [[nodiscard]] bool hasTooltip() const { return m_fields.tooltip.has_value(); }
    [[nodiscard]] bool isTappable() const { return bool(m_fields.onTap); }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpin();

    SyncChipFields m_fields;
    SyncChipLook m_look;
    widgets::TooltipBubble* m_tooltip;
    QTimer m_spin;
    qreal m_angle = 0;
    bool m_pressed = false;
};

} // namespace tesra::ui
