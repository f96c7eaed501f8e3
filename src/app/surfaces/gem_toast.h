#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tesra::app {

// The Vault's feedback after the keep hotkey: a small dark card at the bottom centre of the screen under the
// pointer, where the gold gem pops in, a glint sweeps across it and sparks fly off, beside "Promoted to Vault"; then
// the card fades. It is a window of its own that never takes the focus, so the application the user is in keeps the
// keys, and a press while it shows starts it again.
class GemToast final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 1800;
    static constexpr QSize kSize{236, 64};
    static constexpr int kBottomMargin = 96;

    GemToast();

    // Shows the card and starts its animation; false when there is no screen to show it on.
    bool present();
    // How far the animation is, 0 to 1; the card hides at 1.
    [[nodiscard]] qreal progress() const { return m_progress; }
    void setProgress(qreal progress);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintGem(QPainter& painter, const QRectF& box) const;

    QVariantAnimation m_animation;
    qreal m_progress = 0;
};

} // namespace tesra::app
