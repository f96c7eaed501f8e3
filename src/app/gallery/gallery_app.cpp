/*
 * Runs a single-window gallery: a rail picks a surface and the stage beside it shows it. select is
 * the hub; it builds a surface on first use, keeps it in a hash, hides the rest and reports the
 * state to the rail. Surfaces that need sample data first get an empty box and ask for a load,
 * which runs on a later event-loop turn and replaces the boxes. connect loads a new repository,
 * makes it the live one and replaces the popup. Parts owns the repositories and services that the
 * surfaces use.
 */
#include "app/gallery/gallery_app.h"

#include "app/gallery/components_board.h"
#include "app/gallery/gallery_rail.h"
#include "data/repo/local_desk_repo.h"
#include "data/repo/memory/gallery_repo.h"
#include "data/repo/output/toolkit_clipboard.h"
#include "data/repo/worker/worker_repo.h"
#include "models/files/desktop_file_opener.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/help_links.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/editor/edit_dialog.h"
#include "ui/dialogs/files/qt_file_picker.h"
#include "ui/dialogs/share/share_dialog.h"
#include "ui/gallery/connect_view.h"
#include "ui/gallery/lock_view.h"
#include "ui/gallery/recovery_kit_view.h"
#include "ui/gallery/setup_view.h"
#include "ui/popup/popup_view.h"
#include "ui/settings/settings_view.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"
#include "widgets/confirm_dialog.h"
#include "widgets/learn_more.h"
#include "widgets/toast_queue.h"
#include "widgets/toast_stack.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <vector>

namespace tesra::app {

namespace {

using namespace std::chrono_literals;

// A sample recovery key in the key's own form: twelve groups of four lower-case hexadecimal digits.
constexpr auto kSampleRecoveryKey = "7c1e 94ab 03f2 d85a 6b70 e4c9 21d8 5fa3 c06e 8b14 f9a2 3d57";
// A day, 86,400,000 ms, so the demo toasts do not expire while someone looks at them.
constexpr auto kDemoToastLife = std::chrono::seconds(86'400);
// Lucide's copy and cloud-off.
constexpr widgets::Glyph kCopyGlyph = 0xE09E;
constexpr widgets::Glyph kOfflineGlyph = 0xE08D;

// The application background under everything.
class Page final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), theme::TesraTheme::lookup(this).background);
    }
};

QWidget* emptyBox(QSize size) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("galleryEmptyBox"));
    box->setFixedSize(size);
    return box;
}

std::optional<models::Tesra> sampleByUid(const QList<models::Tesra>& items, const QString& uid) {
    for (const models::Tesra& item : items) {
        if (item.uid == uid) return item;
    }
    return std::nullopt;
}

// The demo text item ("4"), else the first item.
std::optional<models::Tesra> sampleText(const QList<models::Tesra>& items) {
    if (auto item = sampleByUid(items, QStringLiteral("4"))) return item;
    // The empty test must come first, as first() needs a non-empty list. The optional is spelled
    // out because nullopt and a plain item have no common type for the conditional.
    return items.isEmpty() ? std::nullopt : std::optional<models::Tesra>(items.first());
}

// The demo photo ("3"), else the first photo, else the first item.
std::optional<models::Tesra> samplePhoto(const QList<models::Tesra>& items) {
    if (auto item = sampleByUid(items, QStringLiteral("3"))) return item;
    for (const models::Tesra& item : items) {
        if (item.kind == models::Kind::photo) return item;
    }
    return items.isEmpty() ? std::nullopt : std::optional<models::Tesra>(items.first());
}

} // namespace

// Members are built in the order of declaration and destroyed in reverse, and both directions
// matter. deps comes first because bridge, gallery, desktop and toasts are built from it; bridge
// and toolkit precede gallery, which takes both. window comes after the repositories and the toast
// queue, so widgets still in it are destroyed while those are alive. The objects deps refers to
// must outlive the gallery.
struct GalleryApp::Parts {
    explicit Parts(GalleryDeps d)
        : deps(std::move(d)), bridge(deps.host), gallery(deps.clock, bridge, toolkit),
          desktop(repo::LocalDeskRepoDeps{.dataDir = deps.desktopDataDir,
                                          .host = &deps.host,
                                          .clock = &deps.clock,
                                          .timers = &deps.timers,
                                          .keyStore = &deps.keyStore}),
          toasts(deps.timers) {}

    GalleryDeps deps;
    platform::ClipboardBridge bridge;
    repo::QtToolkitClipboard toolkit;
    repo::GalleryRepo gallery;
    repo::LocalDeskRepo desktop;
    ui::dialogs::QtFilePicker filePicker;
    files::DesktopFileOpener fileOpener;
    widgets::ToastQueue toasts;
    bool toastsFilled = false;
    // Every repository a connect made lives until the process ends; only the last good one is shown.
    std::vector<std::unique_ptr<repo::WorkerRepo>> workers;

    Page window;
    theme::TesraTheme* theme = nullptr;
    GalleryRail* rail = nullptr;
    QGridLayout* stage = nullptr;
    // Keyed by the enum's int value. A QPointer turns null when its widget is deleted, so a
    // missing entry and a dead widget read alike, and select builds again for either.
    QHash<int, QPointer<QWidget>> surfaces;
};

// The theme is attached to the window before the rail and the surfaces exist, and the stage is in
// place before the closing select, which adds to it. The window is sized but not shown here.
GalleryApp::GalleryApp(GallerySurface surface, bool dark, GalleryDeps deps)
    : m_surface(surface), m_dark(dark), m_parts(std::make_unique<Parts>(std::move(deps))) {
    QWidget& window = m_parts->window;
    window.setWindowTitle(QStringLiteral("Tesra"));
    window.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_parts->theme = new theme::TesraTheme(&window, dark ? theme::TesraColors::dark() : theme::TesraColors::light());
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_parts->rail = new GalleryRail([this](GallerySurface s) { select(s); }, [this] { flipTheme(); }, &window);
    row->addWidget(m_parts->rail);
    auto* scroll = new QScrollArea(&window);
    scroll->setObjectName(QStringLiteral("galleryStage"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* stage = new QWidget(scroll);
    // The layout must be on the widget before setWidget takes it, or the scroll area may not show
    // the content.
    m_parts->stage = new QGridLayout(stage);
    m_parts->stage->setContentsMargins(40, 40, 40, 40);
    scroll->setWidget(stage);
    stage->setAutoFillBackground(false); // setWidget filled it; the page's background shows through
    row->addWidget(scroll, 1);
    window.resize(1180, 820);
    select(surface);
}

GalleryApp::~GalleryApp() {
    // The surfaces go before the repositories they show.
    qDeleteAll(m_parts->surfaces);
    m_parts->surfaces.clear();
    // This includes the workers that connect has already closed, after a failure or when a newer
    // one took over, so close must bear a second call.
    for (const auto& worker : m_parts->workers)
        worker->close();
}

QWidget& GalleryApp::window() const { return m_parts->window; }
GalleryRail& GalleryApp::rail() const { return *m_parts->rail; }
repo::GalleryRepo& GalleryApp::galleryRepo() const { return m_parts->gallery; }
QWidget* GalleryApp::shown() const { return m_parts->surfaces.value(int(m_surface)); }

// Makes the surface current, building it if it has no live widget. The surfaces share one grid
// cell and only the chosen one is visible, so a hidden one keeps its state. Selecting the current
// surface again leaves the stage as it is.
void GalleryApp::select(GallerySurface surface) {
    m_surface = surface;
    if (!m_parts->surfaces.value(int(surface))) {
        // build can ask for the sample data, but the load is queued, so its replace cannot run
        // before the insert below. If it did, it would find no entry, and the empty box would
        // stay.
        QWidget* made = build(surface);
        made->setParent(m_parts->stage->parentWidget());
        m_parts->stage->addWidget(made, 0, 0, Qt::AlignCenter);
        m_parts->surfaces.insert(int(surface), made);
    }
    for (auto it = m_parts->surfaces.cbegin(); it != m_parts->surfaces.cend(); ++it) {
        if (*it) (*it)->setVisible(it.key() == int(surface));
    }
    showState();
}

void GalleryApp::flipTheme() {
    m_dark = !m_dark;
    m_parts->theme->setColors(m_dark ? theme::TesraColors::dark() : theme::TesraColors::light(), true);
    showState();
}

// Copies m_surface and m_dark to the rail and the window role; whatever changes either must end
// with this call.
void GalleryApp::showState() {
    m_parts->rail->show(m_surface, m_dark);
    // The window's role names the surface and the set, so a script driving the gallery can tell where it is.
    m_parts->window.setWindowRole(QStringLiteral("gallery/%1/%2").arg(name(m_surface), m_dark ? "dark" : "light"));
}

// Throws the widget away and rebuilds it at once only if its surface is the current one; otherwise
// the next select does it. A surface that was never visited stays unbuilt. The delete is
// immediate, so this must not be called from a handler running inside that widget.
void GalleryApp::replace(GallerySurface surface) {
    QPointer<QWidget> old = m_parts->surfaces.take(int(surface));
    if (!old) return;
    delete old.data();
    if (surface == m_surface) select(surface);
}

// m_loadStarted lets several waiting surfaces share one load. Giving this as the timer's context
// drops the call if the gallery is destroyed first.
void GalleryApp::needData() {
    if (m_loadStarted) return;
    m_loadStarted = true;
    QTimer::singleShot(0, this, [this] {
        m_parts->gallery.load();
        // Set before the replacements: while it is false, build would hand back another empty box,
        // and needData, already started, would not queue a second load to replace it.
        m_loaded = true;
        for (GallerySurface waiting : {GallerySurface::popup, GallerySurface::dialogEdit,
                                       GallerySurface::dialogEditImage, GallerySurface::share}) {
            // With a live repository the popup does not show the sample data, so it is spared;
            // rebuilding it would lose what was typed there.
            if (waiting != GallerySurface::popup || !m_live) replace(waiting);
        }
    });
}

// Returns a parentless widget that select adopts. The switch has no default, so compilers that
// check enum switches can flag a surface without a case; a value outside the enum gets a zero-size
// box.
QWidget* GalleryApp::build(GallerySurface surface) {
    using ui::gallery::SetupKind;
    using ui::gallery::SetupView;
    switch (surface) {
    case GallerySurface::popup:
        return buildPopup();
    case GallerySurface::setupNew:
        return new SetupView(SetupKind::newAccount);
    case GallerySurface::setupExisting:
        return new SetupView(SetupKind::existing);
    case GallerySurface::setupChecking:
        return new SetupView(SetupKind::checking);
    case GallerySurface::setupError:
        return new SetupView(SetupKind::error);
    case GallerySurface::recovery:
        return new ui::gallery::RecoveryKitView(QString::fromLatin1(kSampleRecoveryKey));
    case GallerySurface::lock:
        return new ui::gallery::LockView(false);
    case GallerySurface::lockError:
        return new ui::gallery::LockView(true);
    case GallerySurface::settings:
        return buildSettings();
    case GallerySurface::dialogConfirm:
        return new widgets::ConfirmDialog({.title = QStringLiteral("Delete tesra?"),
                                           .body = QStringLiteral("This removes it from every device. If sync is on, "
                                                                  "it cannot be undone."),
                                           .confirmLabel = QStringLiteral("Delete"),
                                           .danger = true,
                                           .onConfirm = [] {},
                                           .onCancel = [] {}});
    case GallerySurface::dialogEdit:
    case GallerySurface::dialogEditImage:
    case GallerySurface::share:
        return buildSeeded(surface);
    case GallerySurface::toasts:
        return buildToasts();
    case GallerySurface::components:
        return new ComponentsBoard;
    case GallerySurface::connect:
        return new ui::gallery::ConnectView(m_parts->deps.apiBase, QString(),
                                            [this](QString url, QString token, QString passphrase) {
                                                return connect(std::move(url), std::move(token), std::move(passphrase));
                                            });
    }
    return emptyBox({0, 0});
}

// The live repository wins over the sample one and needs no sample load. The choice is made once,
// when the view is built, so a change of m_live reaches the screen only through replace. The
// placeholder has the finished box's size, which keeps the stage from shifting.
QWidget* GalleryApp::buildPopup() {
    constexpr QSize kBox(460, 560);
    repo::TesraRepo* shownRepo = m_live;
    if (!shownRepo) {
        if (!m_loaded) {
            needData();
            return emptyBox(kBox);
        }
        shownRepo = &m_parts->gallery;
    }
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("galleryPopupBox"));
    box->setFixedSize(kBox);
    auto* column = new QHBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    const auto openUrl = [](const QUrl& url) { return widgets::HelpLinks::defaultLaunch(url); };
    GalleryDeps& deps = m_parts->deps;
    column->addWidget(new ui::PopupView(
        ui::PopupHost{
            .repo = shownRepo, .onClose = [] {}, .onOpenSettings = [this] { select(GallerySurface::settings); }},
        ui::PopupServices{.clock = &deps.clock,
                          .timers = &deps.timers,
                          .helpLinks = {.urlFor = [](const QString& key) { return platform::helpUrl(key); }},
                          .dialogs = ui::PickerDialogs::make({.clock = deps.clock,
                                                              .timers = deps.timers,
                                                              .filePicker = m_parts->filePicker,
                                                              .fileOpener = m_parts->fileOpener,
                                                              .openUrl = openUrl}),
                          .fileOpener = &m_parts->fileOpener,
                          .openUrl = openUrl},
        box));
    return box;
}

// Reads from the desktop repository, so it does not wait for the sample load and a connect does
// not rebuild it. onClose only selects another surface, which hides this view without deleting it,
// so the view can call it from its own handlers.
QWidget* GalleryApp::buildSettings() {
    GalleryDeps& deps = m_parts->deps;
    return new ui::settings::SettingsView(
        {.sources = ui::settings::SettingsSources::of(m_parts->desktop),
         .onClose = [this] { select(GallerySurface::popup); }},
        ui::settings::SettingsServices{
            .clock = &deps.clock,
            .timers = &deps.timers,
            .help = {.urlFor = [](const QString& key) { return platform::helpUrl(key); }},
            .openUrl = [](const QUrl& url) { return widgets::HelpLinks::defaultLaunch(url); },
        });
}

// Serves the share dialog and the two edit dialogs. Both a pending load and an empty repository
// give a placeholder of the dialog's width, 300 high; the first is replaced after the load, the
// second stays.
QWidget* GalleryApp::buildSeeded(GallerySurface surface) {
    const QSize waiting = surface == GallerySurface::share ? QSize(ui::dialogs::ShareDialog::kWidth, 300)
                                                           : QSize(ui::dialogs::EditDialog::kWidth, 300);
    if (!m_loaded) {
        needData();
        return emptyBox(waiting);
    }
    repo::GalleryRepo& gallery = m_parts->gallery;
    const QList<models::Tesra> items = gallery.all();
    const std::optional<models::Tesra> item =
        surface == GallerySurface::dialogEditImage ? samplePhoto(items) : sampleText(items);
    if (!item) return emptyBox(waiting);
    GalleryDeps& deps = m_parts->deps;
    if (surface == GallerySurface::share)
        return new ui::dialogs::ShareDialog(
            {.item = *item, .repo = &gallery, .onClose = [] {}, .timers = &deps.timers});
    // The photo's local image is the preview the gallery repository writes.
    if (surface == GallerySurface::dialogEditImage) gallery.warmGalleryImage();
    return new ui::dialogs::EditDialog(
        {.item = *item,
         .repo = gallery,
         .onClose = [] {},
         .onCopy = [] {},
         .onDelete = [] {},
         .onShare = [] {},
         .onSave = [](QString, QString, QStringList, QStringList, std::optional<QString>, QList<repo::PickedFile>,
                      QSet<QString>) {},
         .autofocus = false},
        ui::dialogs::DialogServices{deps.clock, deps.timers, m_parts->filePicker, m_parts->fileOpener,
                                    [](const QUrl& url) { return widgets::HelpLinks::defaultLaunch(url); }});
}

// The queue lives in Parts and outlasts the box, so toastsFilled keeps a second build of this
// surface from queuing the five messages again.
QWidget* GalleryApp::buildToasts() {
    if (!m_parts->toastsFilled) {
        m_parts->toastsFilled = true;
        using widgets::ToastSeverity;
        const auto life = std::chrono::duration_cast<std::chrono::milliseconds>(kDemoToastLife);
        const std::array<widgets::ToastMsg, 5> demo = {{
            {.text = QStringLiteral("Saved to Vault"),
             .severity = ToastSeverity::success,
             .icon = widgets::Glyphs::circleCheck,
             .duration = life},
            {.text = QStringLiteral("Copied to clipboard"),
             .severity = ToastSeverity::accent,
             .icon = kCopyGlyph,
             .duration = life},
            {.text = QStringLiteral("Tesra deleted"),
             .severity = ToastSeverity::neutral,
             .icon = widgets::Glyphs::trash,
             .actionLabel = QStringLiteral("Undo"),
             .onAction = [] {},
             .duration = life},
            {.text = QStringLiteral("Sync paused, offline"),
             .severity = ToastSeverity::warning,
             .icon = kOfflineGlyph,
             .duration = life},
            {.text = QStringLiteral("Couldn't reach the server"),
             .severity = ToastSeverity::danger,
             .icon = widgets::Glyphs::warning,
             .duration = life},
        }};
        for (const widgets::ToastMsg& msg : demo)
            m_parts->toasts.show(msg);
    }
    // The stack stands at the bottom of its parent, as it does over the picker window.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("galleryToasts"));
    box->setFixedSize(380, 360);
    new widgets::ToastStack(m_parts->toasts, box);
    return box;
}

// The strings come by value, so the coroutine's frame keeps them across the wait. Workers are held
// by unique_ptr, so the candidate's address holds even if another connect grows the vector
// meanwhile; of two overlapping connects, the one that succeeds last stays live. This name hides
// QObject::connect inside the class, so a signal connection here needs the qualified name.
QCoro::Task<std::optional<QString>> GalleryApp::connect(QString url, QString token, QString passphrase) {
    GalleryDeps& deps = m_parts->deps;
    m_parts->workers.push_back(std::make_unique<repo::WorkerRepo>(repo::WorkerRepoDeps{.baseUrl = url,
                                                                                       .passphrase = passphrase,
                                                                                       .token = token,
                                                                                       .supportDir = deps.supportDir,
                                                                                       .clock = deps.clock,
                                                                                       .timers = deps.timers,
                                                                                       .api = deps.api,
                                                                                       .clipboard = &m_parts->bridge,
                                                                                       .toolkit = &m_parts->toolkit,
                                                                                       .keyStore = &deps.keyStore}));
    repo::WorkerRepo* candidate = m_parts->workers.back().get();
    // The gallery can be destroyed while load is suspended, so after the wait alive is tested
    // before any member is used.
    QPointer<GalleryApp> alive(this);
    std::optional<QString> failure;
    try {
        co_await candidate->load();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!alive) co_return failure;
    if (failure) {
        candidate->close();
        co_return failure;
    }
    // The one cache file belongs to the new repository from now on.
    if (m_live) m_live->close();
    // Must change before replace, because buildPopup picks its repository from it. Until replace
    // deletes it, the old popup may still refer to the previous repository, which is closed by now
    // but kept in workers.
    m_live = candidate;
    replace(GallerySurface::popup);
    // Needed when another surface, such as the connect form, is current: replace then only
    // discards the old popup, and this builds and shows the new one.
    select(GallerySurface::popup);
    co_return std::nullopt;
}

} // namespace tesra::app
