#pragma once

#include <QList>
#include <QWidget>

class QScrollArea;

namespace tesra::widgets {

class TextLabel;
class GhostIconButton;

// The frame of a drill-down page (add device, recovery kit, security, devices): a card with a header of back
// button, title and actions, over a scrollable body at most 560 px wide.
class DrillShell : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QList<QWidget*> actions;
        QWidget* body = nullptr;
        bool center = false;
    };

    explicit DrillShell(Options options, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    [[nodiscard]] GhostIconButton* backButton() const { return m_back; }

    static constexpr int kMaxBodyWidth = 560;

signals:
    // Back was pressed; emitted whether or not a page could be popped.
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Pops this page off the nearest page stack above it, when there is a page under it.
    void popPage();

    TextLabel* m_title;
    GhostIconButton* m_back;
};

} // namespace tesra::widgets
