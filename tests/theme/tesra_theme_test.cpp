/*
 * Checks the text styles, the lookup of the active colour set, the switch between sets, and the
 * values passed on to Qt's own controls and the shadows. A TesraTheme is installed on a widget and
 * serves the tree below it: widgets look upwards with of(), while setColors() sends a change down
 * by signal, event, palette and style sheet. The sets are shared objects returned by
 * TesraColors::dark() and light(), so the tests compare addresses rather than colours. Several
 * cases depend on the order in which widgets, theme and observers are built.
 */
#include "theme/tesra_theme.h"

#include "theme/shadows.h"
#include "theme/stock_theme.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tesra::theme {
namespace {

// Both limits are inclusive: from 30 px the line height drops from 1.2 to 1.05, and from 48 px the
// tracking goes from -0.03 to -0.045 of the size. So 47.9 gives 47.9 * -0.03 = -1.437, and 48
// gives 48 * -0.045 = -2.16.
TEST(TextStyles, HeadlineHeightAndTrackingSwitchAtTheirSizes) {
    struct Case {
        qreal size;
        qreal height;
        qreal spacing;
    };
    const QColor ink(Qt::black);
    for (const auto& c : {Case{30, 1.05, -0.9}, Case{29.9, 1.2, -0.897}, Case{48, 1.05, -2.16},
                          Case{47.9, 1.05, -1.437}, Case{20, 1.2, -0.6}}) {
        SCOPED_TRACE(c.size);
        const auto s = TesraTheme::headline(ink, c.size);
        EXPECT_DOUBLE_EQ(*s.height, c.height);
        EXPECT_NEAR(*s.letterSpacing, c.spacing, 1e-9);
        EXPECT_EQ(s.weight, 700);
        EXPECT_EQ(s.families.first(), QStringLiteral("StackSansHeadline"));
    }
    // Explicit height, tracking and weight win over the rules by size, which would give 1.05 and
    // -2.7 at 60 px.
    const auto given = TesraTheme::headline(ink, 60, 1.4, 0.5, 400);
    EXPECT_DOUBLE_EQ(*given.height, 1.4);
    EXPECT_DOUBLE_EQ(*given.letterSpacing, 0.5);
    EXPECT_EQ(given.weight, 400);
}

TEST(TextStyles, KickerLabelSansAndMonoMetrics) {
    const QColor ink(Qt::red);
    const auto kicker = TesraTheme::kicker(ink);
    EXPECT_DOUBLE_EQ(kicker.size, 10);
    // Kicker tracking is 0.14 of the size, so 10 gives 1.4 and 11 gives 1.54.
    EXPECT_NEAR(*kicker.letterSpacing, 1.4, 1e-9);
    EXPECT_EQ(kicker.weight, 500);
    EXPECT_FALSE(kicker.height.has_value());
    EXPECT_NEAR(*TesraTheme::kicker(ink, 11).letterSpacing, 1.54, 1e-9);

    const auto label = TesraTheme::label(ink);
    EXPECT_EQ(label.families.first(), QStringLiteral("JetBrainsMono"));
    EXPECT_DOUBLE_EQ(label.size, 10);
    EXPECT_EQ(label.weight, 600);
    EXPECT_DOUBLE_EQ(*label.letterSpacing, 0.8);
    EXPECT_EQ(*label.color, ink);

    const auto sans = TesraTheme::sans(13);
    EXPECT_EQ(sans.families.first(), QStringLiteral("StackSansText"));
    EXPECT_EQ(sans.weight, 400);
    // Options that were not given stay empty instead of taking a number, so "not set" can be told
    // from a real value.
    EXPECT_FALSE(sans.height || sans.color || sans.letterSpacing);
    // The height is a multiple of the font size: 13.5 * 1.55 = 20.925 px.
    EXPECT_DOUBLE_EQ(TesraTheme::sans(13.5, ink, 1.55).lineHeight(), 13.5 * 1.55);

    const auto mono = TesraTheme::mono(11, ink, std::nullopt, std::nullopt, 600);
    EXPECT_EQ(mono.families.first(), QStringLiteral("JetBrainsMono"));
    EXPECT_FALSE(mono.letterSpacing || mono.height);
    EXPECT_EQ(mono.font().weight(), QFont::DemiBold);
}

TEST(TextStyles, SizesAreLogicalPixelsWhateverTheDotsPerInch) {
    const auto deviceAt = [](qreal dpi) {
        // QImage keeps its resolution in dots per metre and an inch is 0.0254 m, so 96 dpi is
        // stored as 3780. Nothing is painted on the image; it only lends its resolution to the
        // font metrics.
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        return image;
    };
    const QImage normal = deviceAt(96);
    const QImage dense = deviceAt(192);
    const QColor ink(Qt::black);
    // Qt scales letter spacing with the device itself, so widths are compared for untracked styles only.
    for (const auto& style : {TesraTheme::sans(13), TesraTheme::mono(11), TesraTheme::sans(12.5),
                              TesraTheme::headline(ink, 30), TesraTheme::kicker(ink)}) {
        SCOPED_TRACE(style.size);
        const QFont font = style.font();
        EXPECT_EQ(QFontInfo(font).pixelSize(), qRound(style.size));
        EXPECT_DOUBLE_EQ(QFontMetricsF(font, &dense).height(), QFontMetricsF(font, &normal).height());
        if (!style.letterSpacing) {
            EXPECT_DOUBLE_EQ(QFontMetricsF(font, &dense).horizontalAdvance(QStringLiteral("Tesra")),
                             QFontMetricsF(font, &normal).horizontalAdvance(QStringLiteral("Tesra")));
        }
    }
}

TEST(TesraThemeLookup, NearestProviderWinsAndMissingProviderFailsHard) {
    QWidget root;
    auto* outer = new TesraTheme(&root, TesraColors::light());
    auto* page = new QWidget(&root);
    auto* leaf = new QWidget(page);
    EXPECT_EQ(&TesraTheme::of(leaf), &TesraColors::light());
    EXPECT_EQ(TesraTheme::providerOf(leaf), outer);

    // A provider deeper in the tree hides the outer one for its own subtree; the root still
    // resolves to light.
    new TesraTheme(page, TesraColors::dark());
    EXPECT_EQ(&TesraTheme::of(leaf), &TesraColors::dark());
    EXPECT_EQ(&TesraTheme::of(&root), &TesraColors::light());

    QWidget orphan;
    // Asking for colours outside a themed tree throws, whereas isMobileOf() falls back to false
    // and can be asked without a provider.
    EXPECT_THROW((void)TesraTheme::of(&orphan), std::logic_error);
    EXPECT_FALSE(TesraTheme::isMobileOf(&orphan));
    EXPECT_FALSE(TesraTheme::isMobileOf(leaf));
}

TEST(TesraThemeChange, NotifiesOnlyWhenTheSetObjectChanges) {
    QWidget root;
    auto* field = new QLineEdit(&root);
    // Built after the line edit, so the set has to reach a child that already exists. Being
    // declared after root, the theme is also destroyed before it.
    TesraTheme theme(&root, TesraColors::light());
    QSignalSpy spy(&theme, &TesraTheme::colorsChanged);

    theme.setColors(TesraColors::light());
    EXPECT_EQ(spy.count(), 0);

    theme.setColors(TesraColors::dark());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(&TesraTheme::of(field), &TesraColors::dark());
    // Stock controls below the root follow the set through the inherited palette and style sheet.
    field->ensurePolished();
    EXPECT_EQ(field->palette().color(QPalette::Base), TesraColors::dark().field);
    EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), TesraColors::dark().hint);
    EXPECT_EQ(field->palette().color(QPalette::Highlight), TesraColors::dark().accent) << "selected text";
    EXPECT_EQ(field->palette().color(QPalette::HighlightedText), TesraColors::dark().onAccent);

    theme.setColors(TesraColors::dark());
    EXPECT_EQ(spy.count(), 1);
}

TEST(TesraThemeChange, AnInputPolishedBeforeItIsPlacedTakesTheSetWhenShown) {
    // A dialog is often built first and put into its window later; its inputs were polished without a set.
    auto* dialog = new QWidget;
    auto* field = new QLineEdit(dialog);
    // This uses up the polish Qt gives a widget before it is first shown, so the colours have to
    // reach the input some other way later.
    field->ensurePolished();
    QWidget root;
    TesraTheme theme(&root, TesraColors::dark());
    // From here root owns the dialog and deletes it, so the test must not.
    dialog->setParent(&root);
    root.show();
    EXPECT_EQ(field->palette().color(QPalette::Text), TesraColors::dark().text);
    EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), TesraColors::dark().hint);
}

TEST(TesraThemeChange, ThemeChangeEventReachesEveryDescendant) {
    struct Counter : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == ThemeChangeEvent::eventType()) ++seen;
            return false;
        }
    } counter;
    QWidget root;
    auto* deep = new QWidget(new QWidget(&root));
    // The filter goes in before the theme exists, so an event sent by the constructor would be
    // counted too: the 1 below covers construction and both setColors() calls. The counter is
    // declared before root and so outlives the widget it watches.
    deep->installEventFilter(&counter);
    TesraTheme theme(&root);
    theme.setColors(TesraColors::dark());
    theme.setColors(TesraColors::dark());
    EXPECT_EQ(counter.seen, 1);
}

TEST(TesraThemeChange, CrossFadeVeilFadesAwayAfterTheSwitch) {
    QWidget root;
    root.resize(200, 120);
    TesraTheme theme(&root, TesraColors::light());
    root.show();
    theme.setColors(TesraColors::dark(), true);
    auto* veil = root.findChild<QWidget*>(QStringLiteral("themeCrossFade"));
    ASSERT_NE(veil, nullptr);
    EXPECT_EQ(veil->geometry(), root.rect());
    EXPECT_EQ(&theme.colors(), &TesraColors::dark()) << "the new set is active at once, under the veil";
    // qWaitFor keeps the event loop running, which timers and deferred deletion need. The veil has
    // to be gone and not just hidden, because findChild also returns hidden widgets.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return root.findChild<QWidget*>(QStringLiteral("themeCrossFade")) == nullptr; }, 2000));
}

TEST(StockTheme, MapsRolesOntoQtsPalette) {
    for (const auto* set : {&TesraColors::dark(), &TesraColors::light()}) {
        SCOPED_TRACE(set->isDark ? "dark" : "light");
        const auto stock = materialThemeFor(*set);
        EXPECT_EQ(stock.palette.color(QPalette::Window), set->background);
        EXPECT_EQ(stock.palette.color(QPalette::Highlight), set->accent);
        EXPECT_EQ(stock.palette.color(QPalette::HighlightedText).rgba(), 0xFF33200Au);
        EXPECT_EQ(stock.palette.color(QPalette::Link), set->accentText);
        EXPECT_TRUE(stock.styleSheet.contains(QStringLiteral("border-radius: 12px")));
    }
}

TEST(Shadows, PresetsDifferBySet) {
    const auto& d = TesraColors::dark();
    const auto& l = TesraColors::light();
    // The sets differ in opposite directions: dark has the smaller card blur (24 against 30) but
    // the larger window blur (90 against 60).
    EXPECT_EQ(Shadows::card(d).blur, 24);
    EXPECT_EQ(Shadows::card(l).blur, 30);
    EXPECT_EQ(Shadows::card(l).offset, QPointF(0, 10));
    EXPECT_EQ(Shadows::window(d).blur, 90);
    EXPECT_EQ(Shadows::window(l).blur, 60);
    EXPECT_EQ(Shadows::window(d).color, d.shadowWindow);
    EXPECT_EQ(Shadows::selected(l).offset, QPointF(0, 6));
    EXPECT_EQ(Shadows::selected(l).color, l.shadowSelected);
}

} // namespace
} // namespace tesra::theme
