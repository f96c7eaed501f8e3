#pragma once

#include "models/tesra.h"
#include "ui/popup/observable.h"
#include "ui/popup/picker_dialogs.h"

#include "platform/host_os.h"
#include "widgets/learn_more.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra
namespace tesra::files {
class FileOpener;
}
namespace tesra::platform {
class HostFeedback;
}
namespace tesra::repo {
class TesraRepo;
}

namespace tesra::ui {

class DragTracker;

// The shell's request to open the editor on a just-captured item (the annotate hotkey). Requests are told apart
// by identity: the shell hands the same object again on every rebuild, and only a new object opens the editor.
struct EditRequest {
    models::Tesra item;
    bool kept = false;
};

// One line of the help sheet's "ANYWHERE IN WINDOWS" section: the keys as the shell writes them and what they do.
struct ShortcutHint {
    QString keys;
    QString description;
};

// Everything the app shell gives the picker. Optional values may be absent (null pointers, empty functions);
// each absent one switches its feature off. Observables belong to the shell and must outlive the picker or be
// replaced through `PopupView::setHost` before they go.
struct PopupHost {
    repo::TesraRepo* repo = nullptr;
    std::function<void()> onClose;            // hide the window
    std::function<void()> onOpenSettings;     // switch to the settings surface
    std::function<void()> onOpenSyncSettings; // the same, on Sync and account; absent: onOpenSettings
    std::shared_ptr<const EditRequest> editRequest;
    std::function<void(bool dialogOpen)> onDialogChanged;
    std::function<QCoro::Task<void>()> onPicked; // after a copy: hide and paste back; absent: onClose
    std::function<bool()> pickPastes;            // whether a pick pastes now, not only copies; absent: it copies
    std::function<void()> onConnect;             // sign-in; the connect banner needs it
    bool pinned = false;
    std::function<void()> onTogglePin;      // the pin button needs it
    QPointer<Observable<int>> resetSignal;  // raised on every hide: reset the search
    QPointer<Observable<int>> summonSignal; // raised on every show and focus gain: focus the search box
    QPointer<Observable<bool>> miniMode;
    std::function<QCoro::Task<void>()> onExpandFromMini;
    QList<ShortcutHint> globalShortcuts;
    QPointer<Observable<bool>> capturePaused;
    std::function<std::optional<QDateTime>()> pausedUntil;
    std::function<void()> onResumeCapture;
    QPointer<Observable<std::optional<int>>> deviceCount;
    std::function<void()> onAddPhone;
    std::function<void()> onLinkVault;
    QString deviceLabel;
};

// What the picker needs from the process beyond the shell's values: time, help pages, the host's feedback
// channel (the promotion sound), the dialogs it opens, the platform whose key names it shows, the drag
// tracker that the window's hide-on-blur rule shares, the desktop's openers of files and web addresses, and
// whether the voice worker is installed (the tour mentions dictation only then).
struct PopupServices {
    const Clock* clock = nullptr;
    TimerSource* timers = nullptr;
    widgets::HelpLinks helpLinks;
    platform::HostFeedback* feedback = nullptr; // absent: no sound
    PickerDialogs dialogs;
    platform::HostOs os = platform::kHostOs;
    DragTracker* drags = nullptr;             // absent: the process's tracker
    files::FileOpener* fileOpener = nullptr;  // absent: opening an item's file fails
    std::function<bool(const QUrl&)> openUrl; // answers whether it opened; absent: links do not open
    std::function<bool()> voicePresent;       // absent: no voice worker
};

} // namespace tesra::ui
