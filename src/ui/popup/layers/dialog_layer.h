#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tesra::ui {

// The picker's one dialog slot: the `scrim` colour over the whole window with the dialog centred on it, kept
// at least 20 px from every edge. A click on the scrim runs `onScrimTap`; clicks on the dialog stay with it. An
// Enter a dialog's controls leave stops here: one that made the dialog close itself must not reach the window
// and copy the selected row.
class DialogLayer final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 20;

    explicit DialogLayer(std::function<void()> onScrimTap, QWidget* parent = nullptr);

    // Shows `dialog` (the layer takes it) in place of the one shown, which goes; null empties the slot.
    void setDialog(QWidget* dialog);
    [[nodiscard]] QWidget* dialog() const { return m_dialog; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    std::function<void()> m_onScrimTap;
    QPointer<QWidget> m_dialog;
    bool m_scrimPressed = false;
};

} // namespace tesra::ui
