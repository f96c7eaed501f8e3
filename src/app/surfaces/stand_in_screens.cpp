// The surfaces whose screens are not built yet: each shows its title and the ways out the shell needs, in the
// design system's look, so the shell's flows can be used and tested end to end.
#include "app/neighbours/shell_screens.h"

#include "app/surfaces/settings_surface.h"
#include "app/surfaces/voice_offer_card.h"
#include "data/repo/results/ranking_knobs.h"
#include "theme/tesra_theme.h"
#include "ui/settings/search_tuning_panel.h"
#include "widgets/drill_shell.h"
#include "widgets/ghost_button.h"
#include "widgets/tesra_mark.h"
#include "widgets/text_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace tesra::app {
namespace {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostButton;
using widgets::GhostStyle;
using widgets::TextLabel;

// One button of a page. primary picks both the height and the filled style; objectName is set on
// the widget so that it can be found by name.
struct StandInButton {
    QString label;
    std::function<void()> onTap;
    bool primary = false;
    QString objectName;
};

// A centred column at most 380 wide: the wordmark, a headline, a sentence and full-width buttons.
QWidget* standInPage(const QString& objectName, const QString& title, const QString& body,
                     const QList<StandInButton>& buttons) {
    // Created without a parent, so it belongs to the caller until it is placed. Everything below
    // is parented to the page or its column and goes with it.
    auto* page = new QWidget;
    page->setObjectName(objectName);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    // This stretch and its equal below the column share the spare height and so centre the column
    // vertically.
    outer->addStretch(1);
    auto* column = new QWidget(page);
    // Every window these pages show in is wider than the column and its margins.
    column->setFixedWidth(380);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new widgets::TesraWordmark(34, std::nullopt, column), 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    auto* heading = new TextLabel(
        title, [](const TesraColors& c) { return TesraTheme::headline(c.text, 22); }, column);
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    heading->setObjectName(QStringLiteral("standInTitle"));
    layout->addWidget(heading);
    auto* text = new TextLabel(
        body, [](const TesraColors& c) { return TesraTheme::sans(13, c.textSecondary, 1.4); }, column);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    layout->addWidget(text);
    layout->addSpacing(12);
    // Buttons stand in list order, and an empty list leaves just the texts. onTap is copied into
    // each button, so the list may be a temporary.
    for (const StandInButton& button : buttons) {
        auto* widget = new GhostButton({.label = button.label,
                                        .size = button.primary ? 44.0 : 40.0,
                                        .style = button.primary ? GhostStyle::filled : GhostStyle::ghost,
                                        .onTap = button.onTap},
                                       column);
        widget->setObjectName(button.objectName);
        // Expanding makes the button fill the 380 wide column, while Fixed keeps the height that
        // its size gives it.
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(widget);
    }
    // Its wrapped texts take their height from the fixed width.
    column->setFixedHeight(layout->heightForWidth(column->width()));
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return page;
}

// A page pushed over the window: the drill-down frame with its title and back button around `body`.
QWidget* drillPage(const QString& objectName, const QString& title, const std::function<void()>& onBack,
                   QWidget* body) {
    // The frame is handed the finished body and has no parent itself, so the caller has to place
    // it.
    auto* page = new widgets::DrillShell({.title = title, .body = body, .center = true});
    page->setObjectName(objectName);
    // The lambda copies onBack, since the reference may not outlive this call. It is called
    // without a check, so it must be set. With page as the context object, the connection ends
    // when the page is destroyed.
    QObject::connect(page, &widgets::DrillShell::backRequested, page, [onBack] { onBack(); });
    return page;
}

// Picks the sentence that explains the install offer for the place the app runs from. The switch
// has no default, so a compiler with switch warnings on can point out a location added to the enum
// later.
QString installReason(platform::BundleLocation location) {
    switch (location) {
    case platform::BundleLocation::translocated:
        return QStringLiteral("macOS is running Tesra from a temporary copy, which is what it does when an app is "
                              "opened from anywhere but the Applications folder. That copy gets thrown away. Tesra "
                              "can install itself properly and reopen from there.");
    case platform::BundleLocation::diskImage:
        return QStringLiteral("You are running Tesra straight from the disk image you downloaded. That copy "
                              "disappears when you eject it, and it takes your settings with it. Tesra can move "
                              "itself into Applications and pick up where you left off.");
    // Nothing is wrong with this location, so it gets the general sentence after the switch.
    case platform::BundleLocation::settled:
        break;
    }
    return QStringLiteral("Tesra works best from your Applications folder. It can move itself there and reopen.");
}

} // namespace

// Defines the same function as shell_screens.cpp, so a program can link only one of the two. The
// shell calls either through the same table, and a field added to ShellScreens needs an entry in
// both.
ShellScreens ShellScreens::make() {
    return {
        .onboarding =
            [](OnboardingArgs args) {
                // The two buttons are the page's ways out, with the demo as the filled one. Their
                // callbacks are copied out of args, which ends when this lambda returns.
                return standInPage(
                    QStringLiteral("onboarding"), QStringLiteral("Is this your first device?"),
                    QStringLiteral("It decides whether this computer starts fresh or joins the vault you already "
                                   "have."),
                    {{QStringLiteral("Just exploring? Try the demo  \u2192"), args.onDemo, true,
                      QStringLiteral("onboardingDemo")},
                     {QStringLiteral("Not now"), args.onNotNow, false, QStringLiteral("onboardingNotNow")}});
            },
        .settings = [](SettingsArgs args) { return makeSettingsSurface(std::move(args)); },
        .installOffer =
            [](InstallOfferArgs args) {
                // The location only changes the body text; the title and the buttons stay the
                // same. install is the tap handler itself, so the page doesn't learn how it went.
                return standInPage(
                    QStringLiteral("installOffer"), QStringLiteral("Tesra runs from your Applications folder"),
                    installReason(args.location),
                    {{QStringLiteral("Install and reopen"), args.install, true, QStringLiteral("installOfferInstall")},
                     {QStringLiteral("Quit"), args.quit, false, QStringLiteral("installOfferQuit")}});
            },
        .tuningPanel =
            [](TuningPanelArgs args) {
                // The panel takes an optional model, while the shell hands over a plain string in
                // which empty means none. Passing the empty string on would look like a model with
                // an empty name.
                const std::optional<QString> model =
                    args.vectorModel.isEmpty() ? std::nullopt : std::optional<QString>(args.vectorModel);
                // This is the real panel and not a simple page. The model is captured by value, so
                // shipped can still be called after this factory has returned.
                return new ui::settings::SearchTuningPanel(
                    {.tuning = args.tuning,
                     .shipped = [model] { return repo::searchTuningShipped(model); },
                     .model = model,
                     .onClose = args.onClose,
                     .copyText = [](QString text) -> QCoro::Task<void> {
                         // Runs to the end without suspending, so the text is on the clipboard
                         // when the call returns.
                         QGuiApplication::clipboard()->setText(text);
                         co_return;
                     }});
            },
        .voiceOffer = [](VoiceOfferArgs args) { return new VoiceOfferCard(std::move(args)); },
        .addDevice =
            [](AddDeviceArgs args) {
                // The frame's back button and the Close button run the same callback. It is copied
                // to both and must not be moved into either: the order in which the arguments are
                // evaluated isn't fixed, so the other could receive an empty function.
                return drillPage(
                    QStringLiteral("addDevice"), QStringLiteral("Add a device"), args.onClose,
                    standInPage(
                        QStringLiteral("addDeviceBody"), QStringLiteral("Scan this with your other device"),
                        QStringLiteral("On the new device: open Tesra, choose Add this device, then Scan a QR."),
                        {{QStringLiteral("Close"), args.onClose, false, QStringLiteral("addDeviceClose")}}));
            },
        .recoveryKit =
            [](RecoveryKitArgs args) {
                // The kit's text is the page's body, and the column's height is worked out from
                // it, so a longer kit makes a taller column. Continue and the back button both run
                // onClose, so the shell can't tell which way the user left.
                return drillPage(
                    QStringLiteral("recoveryKit"), QStringLiteral("Recovery kit"), args.onClose,
                    standInPage(
                        QStringLiteral("recoveryKitBody"), QStringLiteral("Save your recovery kit"), args.kitText,
                        {{QStringLiteral("Continue"), args.onClose, true, QStringLiteral("recoveryKitContinue")}}));
            },
    };
}

} // namespace tesra::app
