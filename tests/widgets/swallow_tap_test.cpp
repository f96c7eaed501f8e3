#include "widgets/swallow_tap.h"

#include "widgets/ghost_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::widgets {
namespace {

// Stands in for a result row: it selects on press and activates on release.
class Row final : public QWidget {
public:
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

TEST(SwallowTap, ControlsInsideARowActAloneAndTheRowDoesNotReact) {
    Row row;
    auto* layout = new QHBoxLayout(&row);
    int chipTaps = 0;
    int actionTaps = 0;
    auto* chip = new SwallowTap(
        new QLabel(QStringLiteral("pdf")), [&] { ++chipTaps; }, &row);
    auto* action = new GhostIconButton(
        {.icon = Glyphs::trash, .onTap = [&] { ++actionTaps; }, .size = 24, .swallowTaps = true}, &row);
    auto* disabled = new GhostIconButton({.icon = Glyphs::eye, .size = 24}, &row);
    layout->addWidget(chip);
    layout->addWidget(action);
    layout->addWidget(disabled);
    row.resize(300, 40);
    row.show();

    QTest::mouseClick(chip, Qt::LeftButton);
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(chipTaps, 1);
    EXPECT_EQ(actionTaps, 1);
    EXPECT_EQ(row.presses + row.releases, 0) << "the row never sees clicks its controls took";
    EXPECT_EQ(chip->cursor().shape(), Qt::PointingHandCursor);

    // A control without a handler takes nothing: the row gets the click as if the control were not there.
    QTest::mouseClick(disabled, Qt::LeftButton);
    EXPECT_EQ(row.presses, 1);
    EXPECT_EQ(row.releases, 1);
}

} // namespace
} // namespace tesra::widgets
