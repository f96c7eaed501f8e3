/*
 * Builds the setup card once for each kind in a table and compares its title, fields, buttons and
 * spinner with the expected row. The buttons are then tapped to show that they look enabled but
 * leave the kind as it was. Each pass has its own window, so no widget carries over to the next.
 */
#include "ui/gallery/setup_view.h"

#include "theme/tesra_theme.h"
#include "ui/gallery/gallery_parts.h"
#include "ui/gallery/spinner.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tesra::ui::gallery {
namespace {

QStringList texts(const QWidget& root) {
    QStringList out;
    for (const auto* label : root.findChildren<widgets::TextLabel*>())
        out.append(label->text());
    return out;
}

TEST(SetupView, EachKindShowsItsOwnCardAndNoButtonDoesAnything) {
    struct Case {
        SetupKind kind;
        const char* title;
        int drawnFields;
        // Labels in the order findChildren returns the buttons, since the lists are compared as a
        // whole: Retry has to come before Work offline.
        QStringList buttons;
        bool spinner;
    };
    const Case cases[] = {
        {SetupKind::checking, "Checking your account\u2026", 0, {}, true},
        {SetupKind::newAccount, "Choose an encryption passphrase", 2, {QStringLiteral("Create key")}, false},
        {SetupKind::existing, "Enter your encryption passphrase", 1, {QStringLiteral("Unlock")}, false},
        {SetupKind::error,
         "Can\u2019t reach Tesra right now",
         0,
         {QStringLiteral("Retry"), QStringLiteral("Work offline")},
         false},
    };
    for (const Case& c : cases) {
        QWidget window;
        new theme::TesraTheme(&window, theme::TesraColors::dark());
        auto* view = new SetupView(c.kind, &window);
        window.show();
        SCOPED_TRACE(c.title);
        EXPECT_EQ(view->width(), SetupView::kWidth);
        // The card may hold other labels too, so the title only has to be among them.
        EXPECT_TRUE(texts(*view).contains(QString::fromUtf8(c.title)));
        const auto fields = view->findChildren<DrawnPassField*>();
        EXPECT_EQ(fields.size(), c.drawnFields);
        // The checking and error cards draw no field, and first() on an empty list is not allowed.
        if (!fields.isEmpty()) {
            EXPECT_EQ(fields.first()->look().edge, DrawnPassField::Edge::focused) << "the first field has focus";
            EXPECT_EQ(fields.first()->look().bullets, 12);
        }
        auto* spinner = view->findChild<Spinner*>();
        EXPECT_EQ(spinner != nullptr, c.spinner);
        if (spinner) {
            EXPECT_TRUE(spinner->turning());
            // QTRY_VERIFY keeps the event loop running while it polls, so the animation can move
            // on; a single check right after show() could still read 0.
            QTRY_VERIFY(spinner->turn() > 0);
        }
        QStringList labels;
        for (auto* button : view->findChildren<widgets::GhostButton*>()) {
            labels.append(button->options().label);
            EXPECT_TRUE(button->hasHandler()) << "shown enabled";
            button->tap();
        }
        EXPECT_EQ(labels, c.buttons);
        EXPECT_EQ(view->kind(), c.kind) << "pressing a button changes nothing";
    }
}

} // namespace
} // namespace tesra::ui::gallery
