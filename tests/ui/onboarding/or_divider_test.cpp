/*
 * Renders the divider's two lines into images and counts the painted pixels, once for the dark
 * colours and once for the light.
 */
#include "theme/tesra_theme.h"
#include "ui/onboarding/screen_parts.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tesra::ui {
namespace {

// "or" sits between two hairlines that run out to the edges, in both colour sets.
TEST(OrDivider, DrawsALineOnEachSideOfTheWord) {
    for (const auto* colors : {&theme::TesraColors::dark(), &theme::TesraColors::light()}) {
        SCOPED_TRACE(colors->isDark ? "dark" : "light");
        QWidget window;
        new theme::TesraTheme(&window, *colors);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(orDivider(&window));
        window.resize(400, 60);
        window.show();
        // The layout must have run before the widths are read.
        QApplication::processEvents();
        const QList<QWidget*> lines = window.findChildren<QWidget*>(QStringLiteral("orLine"));
        ASSERT_EQ(lines.size(), 2);
        for (QWidget* line : lines) {
            EXPECT_GT(line->width(), 100) << "it runs out from the word";
            QImage drawn(line->size(), QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            // Leaving out the window background flag keeps the image transparent wherever the line
            // paints nothing; a filled background would count as ink.
            line->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
            int inked = 0;
            for (int x = 0; x < drawn.width(); ++x)
                inked += qAlpha(drawn.pixel(x, 0)) > 0 ? 1 : 0;
            EXPECT_EQ(inked, drawn.width()) << "a full-length line is drawn";
        }
    }
}

} // namespace
} // namespace tesra::ui
