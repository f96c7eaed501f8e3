// The collection chips row, narrower than its chips: where it cuts a chip, that chip fades out whole.
#include "ui/popup/filters/collection_strip.h"

#include "theme/tesra_theme.h"

#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace tesra::ui {
namespace {

// The chip the viewport's `left` or right edge runs through, in the strip's coordinates.
std::optional<QRect> cutChip(const CollectionStrip& strip, bool left) {
    const int edge = left ? 0 : strip.viewport()->width();
    for (const CollectionChip* chip : strip.chips()) {
        const QRect r(chip->mapTo(&strip, QPoint(0, 0)), chip->size());
        if (r.left() < edge && r.right() >= edge) return r;
    }
    return std::nullopt;
}

// A fade covers the whole visible part of the chip an edge cuts, and only an edge with more beyond it fades: at
// the start only the right one, scrolled to the end only the left one.
TEST(CollectionStripTest, AnEdgeWithMoreBeyondItFadesTheChipItCutsWhole) {
    QWidget window;
    new theme::TesraTheme(&window);
    auto* strip = new CollectionStrip([](const QString&) {}, &window);
    QHash<QString, int> counts;
    for (const Collection& collection : kCollections)
        counts.insert(collection.tag.toString(), 12);
    strip->setCounts(counts);
    // A width where chips end mid-label, as in the 440-px picker.
    strip->setGeometry(0, 0, 239, 32);
    window.resize(239, 32);
    window.show();
    QApplication::processEvents();
    auto* leftFade = strip->findChild<QWidget*>(QStringLiteral("fadeLeft"));
    auto* rightFade = strip->findChild<QWidget*>(QStringLiteral("fadeRight"));
    ASSERT_TRUE(leftFade && rightFade);
    QScrollBar* bar = strip->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the chips fit; the case needs more than the strip shows";

    struct Step {
        const char* where;
        int value;
        bool cutLeft;
    };
    for (const Step& step : {Step{"at the start", bar->minimum(), false}, Step{"at the end", bar->maximum(), true}}) {
        SCOPED_TRACE(step.where);
        bar->setValue(step.value);
        QApplication::processEvents();
        QWidget* fade = step.cutLeft ? leftFade : rightFade;
        QWidget* other = step.cutLeft ? rightFade : leftFade;
        EXPECT_FALSE(other->isVisible() && other->width() > 0) << "an edge with nothing beyond it fades";
        ASSERT_TRUE(fade->isVisible());
        if (const auto chip = cutChip(*strip, step.cutLeft)) {
            if (step.cutLeft)
                EXPECT_GE(fade->geometry().right(), chip->right()) << "the cut chip shows past the fade";
            else
                EXPECT_LE(fade->geometry().left(), chip->left()) << "the cut chip shows before the fade";
        }
    }
}

} // namespace
} // namespace tesra::ui
