// The picker window as people see it, over the gallery's sample repository, on a clock that stands still.
#include "picker_views.h"
#include "shot_file.h"

#include "data/repo/memory/gallery_repo.h"
#include "fakes/fake_toolkit_clipboard.h"
#include "fakes/recording_file_opener.h"
#include "fakes/time/manual_time.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/fake/fake_host.h"
#include "theme/tesra_theme.h"
#include "ui/drag/drag_tracker.h"
#include "ui/popup/popup_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace tesra::screenshots {

namespace {

using theme::TesraColors;
using namespace tesra::ui;

// One picture to take. The name becomes the stem of the file name, and arrange runs once the
// window is up; left empty, the picture shows the picker as it opens. The list below fills these
// by designated initializers, which must follow the order of the fields here.
struct Shot {
    QString name;
    QSize size;
    bool demo = true; // the sample items, else an empty history
    bool mini = false;
    std::function<void(PopupView&, ManualTime&)> arrange;
};

// Builds a whole picker for one picture from locals, so a search or scope set in one shot can't
// carry over to the next. The order of declaration matters: window comes last and is destroyed
// first, taking the view with it while the repository, the mini flag and the services it points to
// still exist.
bool render(const QDir& out, const TesraColors& colors, const Shot& shot) {
    ShotServices services;
    ManualTime& time = services.time;
    platform::FakeHost host;
    platform::ClipboardBridge bridge(host);
    repo::FakeToolkitClipboard toolkit;
    repo::GalleryRepo repo(time, bridge, toolkit);
    // Without demo the repository is never loaded, and that is what makes the empty history.
    if (shot.demo) {
        repo.load();
        repo.warmGalleryImage();
    }
    Observable<bool> mini(shot.mini);

    QWidget window;
    new theme::TesraTheme(&window, colors);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    // The window owns the view as its Qt parent, while the host struct carries plain pointers to
    // repo and mini, which stay owned by this function.
    auto* view = new PopupView(
        PopupHost{
            .repo = &repo,
            .onClose = [] {},
            .onOpenSettings = [] {},
            .pickPastes = [] { return true; }, // "Paste directly on select", on by default
            .onTogglePin = [] {},
            .miniMode = &mini,
            .globalShortcuts = {{QStringLiteral("Ctrl + Shift + Q"), QStringLiteral("open your history")},
                                {QStringLiteral("Ctrl + Shift + Space"), QStringLiteral("open the mini picker")},
                                {QStringLiteral("Ctrl + Shift + E"), QStringLiteral("save and annotate the selection")},
                                {QStringLiteral("Ctrl + Shift + W"), QStringLiteral("promote the last capture")},
                                {QStringLiteral("Ctrl + Shift + 1 \u2026 5"),
                                 QStringLiteral("paste your 5 most-recent items by position")}}},
        services.popupServices(), &window);
    column->addWidget(view);
    window.resize(shot.size);
    window.show();
    // Makes the window the active one without waiting for a window system to do it, so that focus
    // is settled before the picture.
    QApplication::setActiveWindow(&window);
    // Delivers the show and layout events first, so arrange works on a view that already has its
    // size.
    QApplication::processEvents();
    if (shot.arrange) shot.arrange(*view, time);
    // The second pass takes up what handlers in the first one may have queued.
    QApplication::processEvents();
    QApplication::processEvents();

    // The shot "picker" in the dark set is written as picker-dark.png.
    const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(shot.name, colors.isDark ? "dark" : "light"));
    const bool ok = screenshots::writeShot(window, file);
    return ok;
}

// Types into the search box and lets the search run.
void search(PopupView& view, ManualTime& time, const QString& text) {
    view.searchBox()->setText(text);
    view.onSearchChanged(text);
    // The manual clock moves only when told to, so the delay before a search would never run out
    // by itself. Advancing before the handler is called would leave the search pending.
    time.advance(PopupView::kDebounceMs);
}

} // namespace

bool renderPickerViews(const QDir& out, const TesraColors& colors) {
    const QSize standard(520, 680), small(440, 540);
    const QList<Shot> shots = {
        {.name = QStringLiteral("picker"), .size = standard},
        {.name = QStringLiteral("picker-small"),
         .size = small,
         .arrange =
             [](PopupView& view, ManualTime&) {
                 // This is the view's own move with one argument, not the QWidget one that places
                 // a widget; two calls go two steps.
                 view.move(1);
                 view.move(1);
             }},
        {.name = QStringLiteral("picker-filters"),
         .size = standard,
         .arrange =
             [](PopupView& view, ManualTime& time) {
                 view.toggleTag(QStringLiteral("ops"));
                 view.cycleSort();
                 search(view, time, QStringLiteral("this week"));
             }},
        {.name = QStringLiteral("picker-empty"), .size = small, .demo = false},
        {.name = QStringLiteral("picker-empty-vault"),
         .size = small,
         .demo = false,
         .arrange = [](PopupView& view, ManualTime&) { view.onScopeChanged(models::Scope::vault); }},
        {.name = QStringLiteral("picker-no-matches"),
         .size = small,
         .arrange = [](PopupView& view, ManualTime& time) { search(view, time, QStringLiteral("qzxjvw")); }},
        {.name = QStringLiteral("picker-help"),
         .size = standard,
         .arrange = [](PopupView& view, ManualTime&) { view.openHelp(); }},
        {.name = QStringLiteral("picker-date-filter"),
         .size = small,
         .arrange = [](PopupView& view, ManualTime&) { view.openDateFilter(); }},
        {.name = QStringLiteral("picker-mini"),
         .size = QSize(340, 8 * PopupView::kMiniRowHeight + 54),
         .mini = true,
         .arrange = [](PopupView& view, ManualTime&) { view.move(1); }},
    };
    bool ok = true;
    // render stands left of &&, so a failed picture turns the answer false but the remaining ones
    // are still drawn.
    for (const Shot& shot : shots)
        ok = render(out, colors, shot) && ok;
    return ok;
}

} // namespace tesra::screenshots
