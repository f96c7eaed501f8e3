#pragma once

#include <QUrl>

#include <functional>

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra
namespace tesra::files {
class FileOpener;
}

namespace tesra::ui::dialogs {

class FilePicker;

// What the item dialogs reach outside themselves, handed in by their host: the time (reminder defaults, the
// copied check, the file notice), the file panel, the desktop's file opener and its web address opener.
struct DialogServices {
    const Clock& clock;
    TimerSource& timers;
    FilePicker& filePicker;
    files::FileOpener& fileOpener;
    // Opens an address in the default browser; answers whether it did.
    std::function<bool(const QUrl&)> openUrl;
};

} // namespace tesra::ui::dialogs
