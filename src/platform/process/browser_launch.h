#pragma once

#include "platform/host_os.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

namespace tesra::platform {

// Where and how long a web address is handed to the desktop's opener.
struct BrowserLaunchOptions {
    QString opener;                         // "open" on macOS, "xdg-open" on Linux, found on PATH
    std::chrono::milliseconds settle{4000}; // how long a failing opener may take to say so
};

[[nodiscard]] BrowserLaunchOptions defaultBrowserLaunch(HostOs os = kHostOs);

// Opens `url` in the user's browser and answers whether it did. Starting the opener is not enough: on a desktop
// without a browser xdg-open starts, finds nothing to hand the address to and ends with a failure status, which
// a detached start never sees. So the opener's end is awaited for `settle`: a failure status (or an opener that
// cannot start) is false; success is true, and so is an opener still running then, which is a browser it
// started in its own foreground. Such an opener is left to finish on its own (it belongs to the application,
// which ends it only when it ends itself).
[[nodiscard]] QCoro::Task<bool> openInBrowser(QUrl url, BrowserLaunchOptions options);

} // namespace tesra::platform
