#include "theme/cast_shadow.h"

#include "theme/tesra_theme.h"

#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace tesra::theme {
namespace {

// An opaque black shadow straight below, so its pixels are easy to tell from the white surface.
Shadow blackShadow(const TesraColors&) { return Shadow{.color = Qt::black, .offset = {0, 4}, .blur = 8}; }

TEST(ShadowImage, CoversItsReachAndFadesFromFullInsideToNothingAtTheEdge) {
    for (qreal blur : {8.0, 24.0, 90.0}) {
        SCOPED_TRACE(blur);
        const QSizeF box(400, 300);
        const ShadowImage shadow = renderShadow(box, 18, blur, Qt::black);
        const qreal reach = shadowReach(blur);
        EXPECT_GE(reach, 3 * (blur * 0.57735 + 0.5)) << "three sigmas of the blur";
        EXPECT_DOUBLE_EQ(shadow.area.left(), -reach);
        EXPECT_DOUBLE_EQ(shadow.area.top(), -reach);
        EXPECT_GE(shadow.area.right(), box.width() + reach);
        EXPECT_GE(shadow.area.bottom(), box.height() + reach);

        // Sample in logical pixels: image pixel = (logical - area.topLeft) / scale.
        const qreal scale = shadow.area.width() / shadow.image.width();
        const auto alphaAt = [&](QPointF logical) {
            const QPointF px = (logical - shadow.area.topLeft()) / scale;
            return qAlpha(shadow.image.pixel(qBound(0, int(px.x()), shadow.image.width() - 1),
                                             qBound(0, int(px.y()), shadow.image.height() - 1)));
        };
        EXPECT_GE(alphaAt({box.width() / 2, box.height() / 2}), 250);
        // Half strength on the box's edge, alike on both sides (sampled half a computed pixel inside).
        const int left = alphaAt({scale / 2, box.height() / 2});
        const int right = alphaAt({box.width() - scale / 2, box.height() / 2});
        EXPECT_NEAR(left, 128, 24);
        EXPECT_NEAR(right, left, 16);
        EXPECT_LE(alphaAt({-reach + scale, box.height() / 2}), 3);
        EXPECT_LE(alphaAt(shadow.area.topLeft()), 1);
    }
}

struct SurfaceFixture : testing::Test {
    QWidget window;
    TesraTheme* theme = new TesraTheme(&window, TesraColors::light());
    QWidget* surface = new QWidget(&window);
    QWidget* tight = new QWidget(surface); // a plain box exactly as large as what it holds
    QWidget* target = new QWidget(tight);

    void SetUp() override {
        window.resize(300, 200);
        surface->setGeometry(0, 0, 300, 200);
        surface->setAutoFillBackground(true); // paints its own background, so it carries shadows
        QPalette white;
        white.setColor(QPalette::Window, Qt::white);
        surface->setPalette(white);
        tight->setGeometry(100, 60, 80, 40);
        target->setGeometry(0, 0, 80, 40);
    }
};

TEST_F(SurfaceFixture, PaintsOnTheNearestSurfaceBeneathTheTargetsBranchAndLetsTheMouseThrough) {
    auto* shadow = attachShadow(target, blackShadow, 8);
    window.show();
    ASSERT_EQ(shadow->surface(), surface);
    QWidget* layer = shadow->layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->parentWidget(), surface);
    const auto kids = surface->children();
    EXPECT_EQ(kids.indexOf(layer) + 1, kids.indexOf(tight)) << "directly beneath the target's branch";

    // Past the tight box on the left and below it: the shadow is there, not cut off at the box's edge.
    const QImage picture = surface->grab().toImage();
    EXPECT_LT(qRed(picture.pixel(98, 80)), 200);
    EXPECT_LT(qRed(picture.pixel(140, 102)), 160);
    EXPECT_EQ(qRed(picture.pixel(20, 20)), 255) << "and nowhere far from it";
    EXPECT_EQ(window.childAt(QPoint(98, 80)), surface) << "the shadow takes no clicks";

    shadow->setOpacity(0.3); // a faded widget casts a faded shadow
    const QImage faded = surface->grab().toImage();
    EXPECT_GT(qRed(faded.pixel(140, 102)), qRed(picture.pixel(140, 102)) + 40);
}

TEST_F(SurfaceFixture, FollowsItsWidgetAndLeavesWithIt) {
    auto* shadow = attachShadow(target, blackShadow, 8);
    window.show();
    QPointer<QWidget> layer = shadow->layer();
    const auto centreOffset = [&] {
        return layer->geometry().center() - QRect(target->mapTo(surface, QPoint()), target->size()).center();
    };
    const QPoint before = centreOffset();
    tight->move(20, 30);
    EXPECT_EQ(centreOffset(), before);
    target->resize(60, 30);
    EXPECT_EQ(centreOffset(), before);

    tight->hide();
    EXPECT_FALSE(layer->isVisibleTo(surface));
    tight->show();
    EXPECT_TRUE(layer->isVisibleTo(surface));
    shadow->setEnabled(false);
    EXPECT_FALSE(layer->isVisibleTo(surface));
    shadow->setEnabled(true);

    // Moved into a plain box of the window: with no surface on the way, the window carries the shadow.
    auto* plain = new QWidget(&window);
    plain->setGeometry(0, 0, 100, 100);
    plain->show();
    tight->setParent(plain);
    tight->show();
    EXPECT_EQ(shadow->surface(), &window);
    EXPECT_EQ(layer->parentWidget(), &window);
    EXPECT_TRUE(layer->isVisibleTo(&window));

    delete target;
    EXPECT_TRUE(layer.isNull());
}

TEST_F(SurfaceFixture, ScrolledContentsShadowIsCutAtItsViewport) {
    auto* scroller = new QScrollArea(surface);
    scroller->setGeometry(20, 20, 200, 100);
    scroller->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->resize(200, 400);
    auto* button = new QWidget(content);
    button->setGeometry(40, 30, 80, 30);
    scroller->setWidget(content);
    // Transparent all the way down, so the shadow goes to the surface and only the viewport can cut it.
    scroller->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    auto* shadow = attachShadow(button, blackShadow, 8);
    window.show();
    const QRect viewport(scroller->viewport()->mapTo(surface, QPoint()), scroller->viewport()->size());
    ASSERT_EQ(shadow->surface(), surface);
    EXPECT_TRUE(shadow->layer()->isVisible());

    scroller->verticalScrollBar()->setValue(35); // the button's top edge goes under the viewport's top
    EXPECT_TRUE(viewport.contains(shadow->layer()->geometry()));
    scroller->verticalScrollBar()->setValue(300); // far out of view
    EXPECT_FALSE(shadow->layer()->isVisible());
}

} // namespace
} // namespace tesra::theme
