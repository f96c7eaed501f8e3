#pragma once

#include "fakes/fake_file_picker.h"
#include "fakes/recording_file_opener.h"
#include "fakes/time/manual_time.h"
#include "theme/tesra_colors.h"
#include "ui/drag/drag_tracker.h"
#include "ui/popup/popup_host.h"

#include <QDir>

namespace tesra::screenshots {

// What a picture's picker reaches outside itself: a clock and timers that stand still, help keys as addresses,
// and its dialogs with a file panel and openers that do nothing.
struct ShotServices {
    ManualTime time;
    ui::dialogs::FakeFilePicker picker;
    files::RecordingFileOpener opener;
    ui::DragTracker drags{time, time};

    [[nodiscard]] ui::PopupServices popupServices() {
        return ui::PopupServices{.clock = &time,
                                 .timers = &time,
                                 .helpLinks = {.urlFor = [](const QString& key) { return key; }},
                                 .dialogs = ui::PickerDialogs::make({.clock = time,
                                                                     .timers = time,
                                                                     .filePicker = picker,
                                                                     .fileOpener = opener,
                                                                     .openUrl = [](const QUrl&) { return false; }}),
                                 .drags = &drags};
    }
};

// Pictures of the picker window in one colour set: the window over the sample items, its filters in force, the
// empty history, the empty Vault, no matches, the help sheet and the mini picker. Answers whether every picture
// was written.
bool renderPickerViews(const QDir& out, const theme::TesraColors& colors);

} // namespace tesra::screenshots
