#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tesra::widgets {

// The hover tooltip of the shared buttons: after the pointer rests 500 ms, a `surface` box with a `borderStrong`
// edge and radius 8 shows the text in mono 10. Qt's own tooltip cannot take that shape or delay.
class TooltipBubble final : public QObject {
    Q_OBJECT
public:
    // Watches `owner`'s hover; the bubble lives only while it shows.
    TooltipBubble(QWidget* owner, QString text);
    ~TooltipBubble() override;

    void setText(const QString& text) { m_text = text; }
    [[nodiscard]] bool isShowing() const { return bool(m_bubble); }
    static constexpr int kDelayMs = 500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showBubble();
    void hideBubble();

    QWidget* m_owner;
    QString m_text;
    QTimer m_delay;
    QPointer<QWidget> m_bubble;
};

} // namespace tesra::widgets
