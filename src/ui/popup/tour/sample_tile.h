#pragma once

#include <QWidget>

namespace tesra::ui {

// The example item the tour points at while the list is empty: an image glyph, a title, a line saying it is
// an example, and three tag chips. It only shows; a click does nothing.
class SampleTile final : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kTitle = "Design mockup, checkout screen";
    static constexpr auto kLine = "Example item. Open it to edit its tags and description.";

    explicit SampleTile(QWidget* parent = nullptr);

    // The card itself, which the tour's row steps point at.
    [[nodiscard]] QWidget* card() const { return m_card; }

private:
    QWidget* m_card;
};

} // namespace tesra::ui
