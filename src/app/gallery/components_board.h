#pragma once

#include <QWidget>

namespace tesra::app {

// The gallery's board of design-system controls: the five ghost-button styles with and without labels, an icon
// button, the primary button enabled and disabled, and swatches of the newer colour tokens. No tap does anything.
class ComponentsBoard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;

    explicit ComponentsBoard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tesra::app
