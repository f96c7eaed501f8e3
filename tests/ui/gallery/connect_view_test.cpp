/*
 * Runs the connect form against a connect function that stays pending until the test supplies an
 * answer. This lets a test look at the busy state first, then set the answer and spin the event
 * loop until the view is idle again. The fixture owns the pending call, which the view reaches
 * through a lambda.
 */
#include "ui/gallery/connect_view.h"

#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QCoroTimer>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tesra::ui::gallery {
namespace {

// A connect that waits until the test answers it.
struct PendingConnect {
    QStringList call;
    // The outer optional says whether the test has answered. The inner one is the result: an error
    // text, or empty for success.
    std::optional<std::optional<QString>> answer;
    // The parameters are taken by value because the coroutine goes on after its caller has
    // returned, when references could dangle.
    QCoro::Task<std::optional<QString>> operator()(QString url, QString token, QString passphrase) {
        call = {url, token, passphrase};
        while (!answer)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // The answer is not reset, so a later call returns at once with the old one unless the
        // test sets a new one before it taps.
        co_return *answer;
    }
};

class ConnectViewTest : public testing::Test {
protected:
    ConnectViewTest() {
        new theme::TesraTheme(&window, theme::TesraColors::dark());
        view = new ConnectView(
            QStringLiteral("https://api.example.com"), QStringLiteral("tok"),
            [this](QString u, QString t, QString p) { return pending(u, t, p); }, &window);
        window.show();
    }
    QString buttonLabel() const { return view->connectButton()->options().label; }

    PendingConnect pending;
    QWidget window;
    ConnectView* view = nullptr;
};

TEST_F(ConnectViewTest, FieldsStartFilledAndTheCallGetsUrlAndTokenTrimmedAndThePassphraseAsTyped) {
    EXPECT_EQ(view->urlInput()->text(), QStringLiteral("https://api.example.com"));
    EXPECT_EQ(view->tokenInput()->text(), QStringLiteral("tok"));
    EXPECT_TRUE(view->passphraseInput()->text().isEmpty());
    EXPECT_EQ(view->tokenInput()->echoMode(), QLineEdit::Password);

    view->urlInput()->setText(QStringLiteral("  https://w.example  "));
    view->tokenInput()->setText(QStringLiteral(" t0k\t"));
    // Spaces can be part of a passphrase, so they must reach the call unchanged, unlike those
    // around the URL and token.
    view->passphraseInput()->setText(QStringLiteral(" pass phrase "));
    view->connectButton()->tap();
    EXPECT_EQ(pending.call, (QStringList{QStringLiteral("https://w.example"), QStringLiteral("t0k"),
                                         QStringLiteral(" pass phrase ")}));
    EXPECT_TRUE(view->busy());
    EXPECT_EQ(buttonLabel(), QString::fromUtf8(ConnectView::kConnecting));
    EXPECT_FALSE(view->connectButton()->hasHandler()) << "no second connect while one runs";

    pending.answer = QStringLiteral("Wrong passphrase for this account.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->busy(); }));
    EXPECT_EQ(view->error(), QStringLiteral("Wrong passphrase for this account."));
    EXPECT_EQ(view->findChild<widgets::TextLabel*>(QStringLiteral("connectError"))->text(),
              QStringLiteral("Wrong passphrase for this account."));
    EXPECT_EQ(buttonLabel(), QString::fromUtf8(ConnectView::kConnect));
    EXPECT_EQ(view->passphraseInput()->text(), QStringLiteral(" pass phrase ")) << "fields keep what was typed";

    // Empty fields are not checked here; success clears the error.
    view->urlInput()->clear();
    // A typed empty optional fills the outer level and leaves the inner one empty, which means
    // success. A bare std::nullopt would clear the outer level and leave the call waiting.
    pending.answer = std::optional<QString>();
    view->connectButton()->tap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->busy(); }));
    EXPECT_EQ(pending.call.first(), QString());
    EXPECT_FALSE(view->error());
}

} // namespace
} // namespace tesra::ui::gallery
