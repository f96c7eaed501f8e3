// The desktop every journey runs on: the display's tray. The window manager, D-Bus session and keyring come from
// the wrappers ctest starts this binary in.
#include "journeys/tray_panel.h"
#include "platform/linux/peer_window.h"

namespace tesra::test {
namespace {

class TrayDesktop final : public testing::Environment {
public:
    void SetUp() override {
        // The peer window is this binary started again; it needs no tray of its own.
        if (qEnvironmentVariableIsEmpty(kPeerWindowEnv)) TrayPanel::instance().start();
    }
    void TearDown() override { TrayPanel::instance().stop(); }
};

[[maybe_unused]] testing::Environment* const desktop = testing::AddGlobalTestEnvironment(new TrayDesktop);

} // namespace
} // namespace tesra::test
