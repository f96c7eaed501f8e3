/*
 * Checks the view that offers to install the application, from its opening text to the manual
 * steps shown when installing fails. The fixture hands the view callbacks that only count their
 * calls, with an install that takes one second on a manual clock and then reports failure. A test
 * can therefore look at the view while the install is in flight, and moves the clock itself to let
 * it finish.
 */
#include "ui/onboarding/install_offer_view.h"

#include "fakes/time/manual_time.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/screen_support.h"

namespace tesra::ui {
namespace {

using platform::BundleLocation;
using test::enabled;
using test::press;
using test::text;

class InstallOfferViewTest : public testing::Test {
protected:
    // A second call replaces the first view: the new one is built before the old one is deleted,
    // so pointers from an earlier call are no longer valid.
    InstallOfferView* open(BundleLocation location) {
        view = std::make_unique<InstallOfferView>(InstallOfferView::Options{.location = location,
                                                                            .install = [this]() -> QCoro::Task<bool> {
                                                                                // Counted before the sleep, so an install shows up
                                                                                // as soon as it starts, even if it never ends.
                                                                                ++installs;
                                                                                co_await time.sleep(
                                                                                    std::chrono::seconds(1));
                                                                                co_return false;
                                                                            },
                                                                            .reveal = [this]() -> QCoro::Task<void> {
                                                                                ++reveals;
                                                                                co_return;
                                                                            },
                                                                            .quit = [this] { ++quits; }});
        new theme::TesraTheme(view.get(), theme::TesraColors::dark());
        view->resize(460, 420);
        view->show();
        return view.get();
    }

    ManualTime time;
    // Declared after the clock and so destroyed before it, as an install may still be sleeping on
    // that clock.
    std::unique_ptr<InstallOfferView> view;
    int installs = 0;
    int reveals = 0;
    int quits = 0;
};

TEST_F(InstallOfferViewTest, NamesWhereTheApplicationRunsFrom) {
    open(BundleLocation::diskImage);
    EXPECT_TRUE(text(view.get(), "installBody")
                    .startsWith(QStringLiteral("You are running Tesra straight from the disk image")));
    open(BundleLocation::translocated);
    EXPECT_TRUE(
        text(view.get(), "installBody").startsWith(QStringLiteral("macOS is running Tesra from a temporary copy")));
}

TEST_F(InstallOfferViewTest, AFailedInstallTurnsToTheManualStepsAndOpensTheFolder) {
    open(BundleLocation::diskImage);
    press(view.get(), "installPrimary");
    // The install is still asleep here, and neither button may be pressed until it answers.
    EXPECT_FALSE(enabled(view.get(), "installPrimary"));
    EXPECT_FALSE(enabled(view.get(), "installQuit"));
    // 1000 milliseconds, just the second the fake install sleeps for.
    time.advance(1000);
    ASSERT_SOON(view->manual());
    EXPECT_EQ(text(view.get(), "installTitle"), QStringLiteral("Drag Tesra across yourself"));
    EXPECT_EQ(text(view.get(), "installPrimary"), QStringLiteral("Open my Applications folder"));
    // The folder opens once on its own after the failure, with no press. The two presses below
    // bring the count to 3, while `installs` stays at 1 because the same button no longer
    // installs.
    ASSERT_SOON_EQ(reveals, 1);
    press(view.get(), "installPrimary");
    press(view.get(), "installPrimary");
    EXPECT_EQ(reveals, 3) << "each press opens it again";
    EXPECT_EQ(installs, 1);
    press(view.get(), "installQuit");
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace tesra::ui
