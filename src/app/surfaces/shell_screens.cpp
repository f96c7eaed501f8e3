// The surfaces the shell shows besides the picker, each built from what the shell hands it.
#include "app/neighbours/shell_screens.h"

#include "app/surfaces/settings_surface.h"
#include "app/surfaces/voice_offer_card.h"
#include "data/repo/results/ranking_knobs.h"
#include "ui/onboarding/add_device_screen.h"
#include "ui/onboarding/desktop_onboarding.h"
#include "ui/onboarding/install_offer_view.h"
#include "ui/onboarding/recovery_kit_screen.h"
#include "ui/settings/search_tuning_panel.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tesra::app {

// Returns a table of factories, and nothing is built until one is called. Each takes its arguments
// by value, so it may move out of them freely, and returns a new widget. The constructors called
// here are given no parent, so the caller has to place the widget in a parent or delete it.
ShellScreens ShellScreens::make() {
    return {
        .onboarding =
            [](OnboardingArgs args) {
                // Callbacks are moved into the screen, which must hold them after args is gone;
                // the flags, host, os, auth and timers are passed on as they are.
                return new ui::DesktopOnboarding({.auth = args.auth,
                                                  .browserSignIn = std::move(args.browserSignIn),
                                                  .onboarding = std::move(args.onboarding),
                                                  .createVault = std::move(args.createVault),
                                                  .unlock = std::move(args.unlock),
                                                  .recover = std::move(args.recover),
                                                  .onPaired = std::move(args.onPaired),
                                                  .unlockWithPassword = std::move(args.unlockWithPassword),
                                                  .recoverWithPassword = std::move(args.recoverWithPassword),
                                                  .onNotNow = std::move(args.onNotNow),
                                                  .onDemo = std::move(args.onDemo),
                                                  .signInOnly = args.signInOnly,
                                                  .joining = args.joining,
                                                  .browserHandoff = std::move(args.browserHandoff),
                                                  .setAlwaysOnTop = std::move(args.setAlwaysOnTop),
                                                  .host = args.host,
                                                  .os = args.os,
                                                  .timers = args.timers,
                                                  .help = std::move(args.help),
                                                  .copyText = std::move(args.copyText)});
            },
        .settings = [](SettingsArgs args) { return makeSettingsSurface(std::move(args)); },
        .installOffer =
            [](InstallOfferArgs args) {
                // The platform's install ends the process when it works, so a return is a failure.
                const auto install = args.install;
                // Copied to a local, like install, so that the lambda below can hold its own copy
                // once args has been destroyed.
                const auto reveal = args.reveal;
                return new ui::InstallOfferView({.location = args.location,
                                                 .install = [install]() -> QCoro::Task<bool> {
                                                     // An unset callback is skipped and the answer is
                                                     // still false. The capture lives in the lambda
                                                     // object and not in the coroutine's frame, so it is
                                                     // used before any suspension; if a co_await is ever
                                                     // put ahead of it, copy the function to a local
                                                     // first.
                                                     if (install) install();
                                                     co_return false;
                                                 },
                                                 .reveal = [reveal]() -> QCoro::Task<void> {
                                                     // Without a callback the task simply completes, so
                                                     // the view can await it either way.
                                                     if (reveal) reveal();
                                                     co_return;
                                                 },
                                                 .quit = std::move(args.quit)});
            },
        .tuningPanel =
            [](TuningPanelArgs args) {
                // An empty name means no model and becomes nullopt. The shipped lookup and the
                // panel's own model field both use this one value, so they can't disagree about
                // which model is being tuned.
                const std::optional<QString> model =
                    args.vectorModel.isEmpty() ? std::nullopt : std::optional<QString>(args.vectorModel);
                // shipped is a function, so the shipped values are looked up when the panel asks
                // for them and not while it is being built. It captures model by copy because the
                // local ends with this factory call.
                return new ui::settings::SearchTuningPanel(
                    {.tuning = args.tuning,
                     .shipped = [model] { return repo::searchTuningShipped(model); },
                     .model = model,
                     .onClose = args.onClose,
                     .copyText = [](QString text) -> QCoro::Task<void> {
                         // The text is set before the task returns, so there is nothing left to
                         // wait for. The clipboard belongs to QGuiApplication, which must exist by
                         // then.
                         QGuiApplication::clipboard()->setText(text);
                         co_return;
                     }});
            },
        .voiceOffer = [](VoiceOfferArgs args) { return new VoiceOfferCard(std::move(args)); },
        .addDevice =
            [](AddDeviceArgs args) {
                // Two names change on the way: accessToken becomes tokenFn and userId becomes
                // accountId. The clock is passed on as it is, the rest is moved.
                return new ui::AddDeviceScreen({.masterKey = std::move(args.masterKey),
                                                .tokenFn = std::move(args.accessToken),
                                                .accountId = std::move(args.userId),
                                                .email = std::move(args.email),
                                                .relay = std::move(args.relay),
                                                .pairingPage = std::move(args.pairingPage),
                                                .clock = args.clock,
                                                .help = std::move(args.help),
                                                .notify = std::move(args.notify),
                                                .onClose = std::move(args.onClose)});
            },
        .recoveryKit =
            [](RecoveryKitArgs args) {
                // mustDownload is fixed here and not taken from the arguments, so a caller of this
                // factory can't turn it off. The save callback becomes the screen's download.
                return new ui::RecoveryKitScreen({.kit = std::move(args.kitText),
                                                  .mustDownload = true,
                                                  .download = std::move(args.save),
                                                  .copyText = std::move(args.copyText),
                                                  .timers = args.timers,
                                                  .help = std::move(args.help),
                                                  .onClose = std::move(args.onClose)});
            },
    };
}

} // namespace tesra::app
