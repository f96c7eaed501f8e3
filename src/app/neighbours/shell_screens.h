#pragma once

#include "platform/install/bundle_location.h"

#include <QString>

#include <functional>

class QWidget;

namespace tesra::repo {
class LocalDeskRepo;
}
namespace tesra::search {
class SearchTuning;
}

namespace tesra::app {

class ShellNavigator;
class VoiceControl;

// What the shell hands each surface it builds besides the picker. Every surface reports back only through
// these callbacks.

struct OnboardingArgs {
    std::function<void()> onNotNow; // finish without connecting
    std::function<void()> onDemo;   // try with sample data
    bool atSignIn = false;          // open at the sign-in step
    bool toWelcome = false;         // after the Accessibility step, the welcome step rather than the doors
    std::function<void(bool handedOff)> browserHandoff;
    std::function<void(bool onTop)> setAlwaysOnTop;
};

struct SettingsArgs {
    repo::LocalDeskRepo* repo = nullptr;
    VoiceControl* voice = nullptr;
    ShellNavigator* navigator = nullptr; // dialogs and pages over the settings
    std::function<void()> onClose;
    std::function<void()> onConnect;
    std::function<void()> onDisconnect;
    std::function<void()> onSwitchAccount;
    std::function<void()> onAfterConnect;
    std::function<void(const QString& name)> onRenameDevice;
    bool notConnected = false; // start on the Sync and account pane
    bool openOnVoice = false;  // start on the Voice pane
};

struct InstallOfferArgs {
    platform::BundleLocation location = platform::BundleLocation::settled;
    std::function<void()> install;
    std::function<void()> reveal;
    std::function<void()> quit;
};

struct TuningPanelArgs {
    search::SearchTuning* tuning = nullptr;
    QString vectorModel;
    std::function<void()> onClose;
};

struct VoiceOfferArgs {
    bool dark = false;
    std::function<void()> onAccept;
    std::function<void()> onDecline;
};

// One factory per surface, so tests can see what each was given and the screens of other parts of the
// application replace the stand-ins one line at a time. A stand-in shows its title and the ways out the shell
// needs (onboarding: finish without connecting, or try with sample data; settings and the tuning panel: close).
struct ShellScreens {
    template <typename Args>
    using Factory = std::function<QWidget*(Args args)>;

    Factory<OnboardingArgs> onboarding;
    Factory<SettingsArgs> settings;
    Factory<InstallOfferArgs> installOffer;
    Factory<TuningPanelArgs> tuningPanel;
    Factory<VoiceOfferArgs> voiceOffer;

    [[nodiscard]] static ShellScreens make();
};

} // namespace tesra::app
