#pragma once

namespace tesra::platform::linux_host {

// True when a compositing manager runs on the display, so the transparent parts of a window show what lies
// behind it: on X11, when the manager selection _NET_WM_CM_S<screen> of the default screen has an owner (how
// compositors announce themselves); a Wayland desktop always composites. False without a display, on a broken
// connection and on the offscreen platform.
[[nodiscard]] bool compositingManagerRunning();

} // namespace tesra::platform::linux_host
