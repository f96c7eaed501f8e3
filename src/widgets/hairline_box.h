#pragma once

#include <QWidget>

namespace tesra::widgets {

// A plain container that draws 1 px `border` hairlines on the edges it is asked for: dialog headers and footers,
// settings rows and the drill-down header are all separated this way.
class HairlineBox : public QWidget {
    Q_OBJECT
public:
    enum Edge { none = 0, top = 1, bottom = 2 };
    explicit HairlineBox(int edges, QWidget* parent = nullptr);

    void setEdges(int edges);
    [[nodiscard]] int edges() const { return m_edges; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_edges;
};

} // namespace tesra::widgets
