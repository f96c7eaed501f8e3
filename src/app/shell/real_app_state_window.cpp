// Window placement and visibility: show by the pointer or the caret, the mini picker, hide, and the blur rule.
#include "app/shell/real_app_state.h"

#include "app/window/display_geometry.h"
#include "app/window/shell_window.h"
#include "data/repo/local_desk_repo.h"
#include "data/repo/results/result_window.h"
#include "platform/apps/foreground_app.h"
#include "platform/platform_text.h"
#include "platform/system/app_activation.h"
#include "ui/dialogs/files/file_picker_open.h"
#include "ui/drag/drag_tracker.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QTimer>

namespace tesra::app {

using platform::Summon;

namespace {

constexpr int kCaretGap = 6;
constexpr int kPointerGap = 12;

} // namespace

QString RealAppState::trayHintBody(const QString& display, platform::HostOs os) {
    return QStringLiteral("It lives in your ") + platform::platformText(QStringLiteral("menu bar"), os) +
           QStringLiteral(". ") + QStringLiteral("Press ") + display + QStringLiteral(" to open it anytime.");
}

QSize RealAppState::popupDims() const { return platform::windowSize(m_deps.repo.prefs().popupSize); }

// Depends on the number of visible rows, so applyMiniBounds() asks again each time it places the
// window.
QSize RealAppState::miniSize() const { return miniSizeFor(int(m_deps.repo.visible().size())); }

QList<WorkArea> RealAppState::workAreas() const { return m_deps.displays.workAreas(); }

// Falls back in steps: the area under the pointer, then the primary display, then an area at the
// origin as large as the window, so callers get an area even when no display is reported.
WorkArea RealAppState::cursorWorkArea() const {
    if (const auto pointer = m_deps.displays.pointer()) {
        if (const auto area = app::workAreaContaining(*pointer, workAreas())) return *area;
    }
    return m_deps.displays.primary().value_or(WorkArea{{0, 0}, m_deps.window.size()});
}

// A point outside every work area is treated as lying on the pointer's one.
WorkArea RealAppState::workAreaContaining(QPointF point) const {
    return app::workAreaContaining(point, workAreas()).value_or(cursorWorkArea());
}

// Empty when the host reports no caret; the callers then fall back to the pointer.
QCoro::Task<std::optional<RealAppState::Anchor>> RealAppState::caretAnchor() {
    platform::ForegroundApp frontmost(m_deps.host);
    const std::optional<QPointF> caret = co_await frontmost.caretScreenPoint();
    if (!caret) co_return std::nullopt;
    co_return Anchor{*caret, workAreaContaining(*caret)};
}

// Without a pointer the window is centred on the primary display, and without that in an area of
// exactly its own size.
QRect RealAppState::cursorRect(QSize size) const {
    if (const auto pointer = m_deps.displays.pointer())
        return placePopupNear(*pointer, size, cursorWorkArea(), kPointerGap).rect;
    return centredIn(size, m_deps.displays.primary().value_or(WorkArea{{0, 0}, size}));
}

// The caret wins only when the preference asks for it and one is found. The empty rectangle stands
// for a destroyed state, not for a place, so a caller has to check its own guard before using the
// result.
QCoro::Task<QRect> RealAppState::summonRect(QSize size) {
    if (m_deps.repo.prefs().pasteAtCaret) {
        QPointer<RealAppState> alive(this);
        const std::optional<Anchor> caret = co_await caretAnchor();
        if (!alive) co_return QRect();
        if (caret) co_return placePopupNear(caret->point, size, caret->area, kCaretGap).rect;
    }
    co_return cursorRect(size);
}

QCoro::Task<void> RealAppState::captureMiniAnchor() {
    QPointer<RealAppState> alive(this);
    std::optional<Anchor> anchor = co_await caretAnchor();
    if (!alive) co_return;
    if (!anchor) {
        const std::optional<QPoint> pointer = m_deps.displays.pointer();
        // Without a caret the pointer becomes the anchor, and without a pointer the origin of the
        // work area.
        anchor = Anchor{pointer ? QPointF(*pointer) : QPointF(cursorWorkArea().origin), cursorWorkArea()};
    }
    m_miniAnchor = anchor->point;
    m_miniArea = anchor->area;
    // Decided once per summon with the tallest picker, so the window never jumps sides as rows come and go.
    m_miniBelow =
        placePopupNear(anchor->point, {kMiniWidth, miniHeightFor(kMiniMaxRows)}, anchor->area, kMiniGap).below;
}

// Does nothing until captureMiniAnchor() has stored an anchor. Later calls reuse that anchor and
// side and take only the size anew, so the picker grows and shrinks in place.
void RealAppState::applyMiniBounds() {
    if (!m_miniAnchor || !m_miniArea) return;
    m_deps.window.setGeometry(miniBounds(*m_miniAnchor, *m_miniArea, miniSize(), m_miniBelow));
}

// Centres in the work area under the pointer, not in the one the window was on.
void RealAppState::sizeWindow(QSize size) {
    m_deps.window.resize(size);
    m_deps.window.move(centredIn(size, cursorWorkArea()).topLeft());
}

// Onboarding and settings keep the bounds they were given through sizeWindow(). The mini picker
// ignores `rect`, since it is placed from its stored anchor.
void RealAppState::placeForSummon(const std::optional<QRect>& rect) {
    if (m_onboarding || m_settingsOpen) return;
    if (m_mini.value())
        applyMiniBounds();
    else if (rect)
        m_deps.window.setGeometry(*rect);
}

// Order matters here: the mini state decides which placement runs, and both the application in
// front and its caret are read before present(), after which this window may be the one in front.
// The state can be destroyed during any wait, hence the check after each.
QCoro::Task<void> RealAppState::show(Summon summon) {
    QPointer<RealAppState> alive(this);
    m_mini.set(platform::miniForSummon(summon));

    platform::ForegroundApp frontmost(m_deps.host);
    const std::optional<QString> appKey = co_await frontmost.foregroundAppKey();
    if (!alive) co_return;
    m_deps.repo.results().setAppContextKey(appKey);

    // Also decides the activation below: onboarding and settings are presented with it, the
    // pickers without.
    const bool centred = m_onboarding || m_settingsOpen;
    if (!centred && m_mini.value()) {
        co_await captureMiniAnchor();
        if (!alive) co_return;
    }
    m_deps.window.setAlwaysOnTop(true);
    std::optional<QRect> rect;
    if (!centred && !m_mini.value()) {
        rect = co_await summonRect(popupDims());
        if (!alive) co_return;
    }
    placeForSummon(rect);
    co_await present(centred);
    if (!alive) co_return;
    // The window manager may move a window as it maps it.
    placeForSummon(rect);
    m_visible = true;
    m_shownAtMs = m_deps.clock.nowMs();
    // Put off to the next turn of the event loop. With `this` as context the call is dropped if
    // the state is gone by then.
    QTimer::singleShot(0, this, [this] {
        if (m_mounted) raiseSummon();
    });
}

// Counting up gives each summon a new value, even when nothing else in the state has changed.
void RealAppState::raiseSummon() {
    m_summonCount.set(m_summonCount.value() + 1);
    rebuild();
}

QCoro::Task<void> RealAppState::hide() {
    QPointer<RealAppState> alive(this);
    // Cleared before the wait, so a blur caused by the dismissal itself finds the window already
    // counted as hidden and does not start a second hide.
    m_visible = false;
    m_pinned = false;
    co_await dismiss();
    if (!alive) co_return;
    m_hideCount.set(m_hideCount.value() + 1);
    if (!m_deps.repo.prefs().trayHintShown) {
        // Marked before the notice is sent, so later hides stay silent.
        m_deps.repo.settings().markTrayHintShown();
        notify(QStringLiteral("Tesra is still running"),
               trayHintBody(m_deps.repo.prefs().historyHotkey.display(m_deps.os), m_deps.os));
    }
}

// Hides only when the same form is summoned again. With the full popup open, a summon for the mini
// picker switches to it instead of closing.
QCoro::Task<void> RealAppState::toggle(Summon summon) {
    if (m_visible && platform::miniForSummon(summon) == m_mini.value())
        co_await hide();
    else
        co_await show(summon);
}

// The host is asked first; hiding through the window itself is the fallback for when it reports
// that it did nothing.
QCoro::Task<void> RealAppState::dismiss() {
    QPointer<RealAppState> alive(this);
    platform::AppActivation activation(m_deps.host);
    const bool done = co_await activation.dismissWindow();
    if (alive && !done) m_deps.window.hide();
}

QCoro::Task<void> RealAppState::present(bool activate) {
    QPointer<RealAppState> alive(this);
    platform::AppActivation activation(m_deps.host);
    // When the host has presented the window the work is done. The rest is the fallback through
    // the window itself, where only activating the application depends on `activate`.
    if (co_await activation.presentWindow(activate)) co_return;
    if (!alive) co_return;
    if (activate) {
        co_await activation.activateApp();
        if (!alive) co_return;
    }
    m_deps.window.show();
    m_deps.window.raise();
    m_deps.window.activateWindow();
    (void)activation.claimKeyboardFocus();
}

// The stored anchor is not used here: the full popup is centred under the pointer's work area. A
// second call finds the mini state off and returns.
void RealAppState::expandFromMini() {
    if (!m_mini.value()) return;
    m_miniTimer.reset();
    m_mini.set(false);
    sizeWindow(popupDims());
    if (m_mounted) rebuild();
}

// Hides the popup when it loses the focus, unless one of the checks below explains the loss or
// holds the window open.
void RealAppState::onWindowBlur() {
    if (!m_visible) return;
    const ui::DragTracker& drags =
        m_deps.popupServices.drags ? *m_deps.popupServices.drags : ui::DragTracker::process();
    if (ui::dialogs::filePickerOpen() || drags.dragInProgress()) return;
    const qint64 now = m_deps.clock.nowMs();
    // A drop ends the drag before the blur it caused may arrive, so a drag that has just ended
    // still counts for the grace time.
    if (const auto ended = drags.dragEndedAt(); ended && now - ended->toMSecsSinceEpoch() < kBlurGraceMs) return;
    if (m_onboarding || m_settingsOpen || m_accountScreenOpen || m_dialogOpen || m_pinned) return;
    // Presenting a window can shuffle the focus, so a blur this soon after the show is ignored.
    if (m_shownAtMs && now - *m_shownAtMs < kBlurGraceMs) return;
    launch(hide(), QStringLiteral("hide on blur"));
}

// Catches up when the window is on screen while the state counts it as hidden. It records the time
// as show() does, so the blur grace applies here too.
void RealAppState::onWindowFocus() {
    // A focus change reported after the window was hidden again is old news.
    if (m_visible || !m_deps.window.isVisible()) return;
    m_visible = true;
    m_shownAtMs = m_deps.clock.nowMs();
    m_summonCount.set(m_summonCount.value() + 1);
    if (m_mounted) rebuild();
}

} // namespace tesra::app
