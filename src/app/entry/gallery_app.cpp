/*
 * Builds a window that shows the popup view over a sample repository. The constructor makes the
 * parts, loads the repository, themes the window and gives the view pointers into those parts, so
 * they must outlive it. The chosen surface reaches only the window title and the stored member,
 * and showing the window is left to the caller.
 */
#include "app/entry/gallery_app.h"

#include "data/repo/memory/gallery_repo.h"
#include "data/repo/output/toolkit_clipboard.h"
#include "models/files/desktop_file_opener.h"
#include "platform/channel/channel_registry.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/help_links.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/files/qt_file_picker.h"
#include "ui/popup/popup_view.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"
#include "widgets/learn_more.h"

#include <QVBoxLayout>

namespace tesra::app {

// The gallery needs no native host: its sample repository answers everything itself.
struct GalleryApp::Parts {
    // Order matters: the bridge takes the channels, and the repository takes the bridge and the
    // toolkit.
    platform::ChannelRegistry channels;
    platform::ClipboardBridge bridge{channels};
    repo::QtToolkitClipboard toolkit;
    repo::GalleryRepo repo{SystemClock::instance(), bridge, toolkit};
    ui::dialogs::QtFilePicker filePicker;
    files::DesktopFileOpener fileOpener;
    // Declared last so that it is destroyed first, while the repository and file opener its view
    // points to still exist.
    QWidget window;
};

GalleryApp::GalleryApp(GallerySurface surface, bool dark) : m_surface(surface), m_parts(std::make_unique<Parts>()) {
    m_parts->repo.load();
    m_parts->repo.warmGalleryImage();
    QWidget& window = m_parts->window;
    window.setWindowTitle(QStringLiteral("Tesra gallery \u2014 ") + name(surface));
    new theme::TesraTheme(&window, dark ? theme::TesraColors::dark() : theme::TesraColors::light());
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    const auto openUrl = [](const QUrl& url) { return widgets::HelpLinks::defaultLaunch(url); };
    // The layout makes the view a child of the window, which then deletes it. The close callback
    // can hold the window by reference because it lives in Parts, not in this constructor.
    column->addWidget(new ui::PopupView(
        ui::PopupHost{.repo = &m_parts->repo, .onClose = [&window] { window.close(); }},
        ui::PopupServices{.clock = &SystemClock::instance(),
                          .timers = &QtTimerSource::instance(),
                          .helpLinks = {.urlFor = [](const QString& key) { return platform::helpUrl(key); }},
                          .dialogs = ui::PickerDialogs::make({.clock = SystemClock::instance(),
                                                              .timers = QtTimerSource::instance(),
                                                              .filePicker = m_parts->filePicker,
                                                              .fileOpener = m_parts->fileOpener,
                                                              .openUrl = openUrl}),
                          .fileOpener = &m_parts->fileOpener,
                          .openUrl = openUrl},
        &window));
    window.resize(520, 680);
}

// Defaulted here, where Parts is complete, because unique_ptr must see the whole type to delete
// it.
GalleryApp::~GalleryApp() = default;

QWidget& GalleryApp::window() const { return m_parts->window; }

} // namespace tesra::app
