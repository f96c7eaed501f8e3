/*
 * Registers the chords from the preferences and ties them to coroutines that open a picker or
 * paste, queue, annotate or promote an item. Pastes meet in pasteTesra, which puts the item on the
 * clipboard, sends the paste chord and, as it ends, gives a waiting stack pop its turn. Push and
 * annotate meet in synthesisedCopy, which sends a copy chord and reads the clipboard once its
 * sequence number has moved or the polls run out. This object may be destroyed while a coroutine
 * is suspended, which is why they take a QPointer to it beforehand and test that after resuming.
 */
#include "app/hotkeys/hotkey_actions.h"

#include "app/capture/clipboard_capture.h"
#include "app/shell/real_app_state.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/edit/item_editor.h"
#include "data/repo/local_desk_repo.h"
#include "data/repo/output/output_parts.h"
#include "platform/apps/foreground_app.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/hotkeys/global_hotkeys.h"
#include "platform/input/input_injector.h"
#include "platform/log/app_log.h"
#include "platform/log/error_guard.h"
#include "platform/system/app_activation.h"
#include "util/text/counted.h"

#include <QCoroTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

namespace tesra::app {
namespace {

using platform::Summon;

// Clears a single-flight flag on every way out of an action.
class BusyFlag {
public:
    explicit BusyFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyFlag() { m_flag = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& m_flag;
};

// Suspends the calling coroutine while the event loop keeps running. The timer is a local of the
// coroutine, so it lives on in its frame until the wait is over.
QCoro::Task<void> pause(std::chrono::milliseconds span) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(span);
    co_await timer;
}

} // namespace

struct HotkeyActions::CopyRead {
    repo::PasteboardContent content;
    // Tells pushToStack whether a copy was asked for, or the content is merely what the clipboard
    // already held.
    bool chordSent = false;
};

// Registers nothing yet: initHotkeys does that. The references are kept, so what they refer to
// must outlive this object; `capture` may be null, and then no clipboard content is read.
HotkeyActions::HotkeyActions(RealAppState& state, repo::LocalDeskRepo& repo, platform::HostChannels& host,
                             platform::GlobalHotkeys& registry, ClipboardCapture* capture, QObject* parent)
    : QObject(parent), m_state(state), m_repo(repo), m_host(host), m_registry(registry), m_capture(capture) {}

void HotkeyActions::run(QCoro::Task<void> task, const QString& context) {
    (void)platform::guarded(std::move(task), context);
}

void HotkeyActions::initHotkeys() {
    QSet<QString> failed;
    // The old registrations go first, so a chord changed in the preferences leaves no earlier
    // binding behind.
    m_registry.unregisterAll();
    const prefs::Preferences& prefs = m_repo.prefs();
    // A refused chord is noted by its id and the rest are still tried, so one taken chord does not
    // cost the user the others.
    const auto add = [&](const QString& id, const platform::HotkeyBinding& binding, std::function<void()> action) {
        if (m_registry.registerHotKey(binding.toHotKey(), std::move(action))) return;
        failed.insert(id);
        qDebug().noquote() << "hotkey register failed for" << binding.chipsOn().join(QStringLiteral(" + ")) + u':'
                           << "the chord is taken or has no key here";
    };
    add(QStringLiteral("history"), prefs.historyHotkey,
        [this] { run(m_state.toggle(Summon::historyHotkey), QStringLiteral("history hotkey")); });
    add(QStringLiteral("mini"), prefs.miniHotkey,
        [this] { run(m_state.toggle(Summon::miniHotkey), QStringLiteral("mini hotkey")); });
    add(QStringLiteral("capture"), prefs.captureHotkey,
        [this] { run(saveAndAnnotate(), QStringLiteral("annotate hotkey")); });
    add(QStringLiteral("promote"), prefs.promoteHotkey, [this] { run(promote(), QStringLiteral("promote hotkey")); });
    const QList<platform::HotkeyBinding> quick = m_repo.prefs().quickPasteHotkeys;
    for (int i = 0; i < quick.size(); ++i) {
        // Ids and positions count from 1 while the list counts from 0: quick[0] becomes
        // quickPaste1 and pastes position 1. The action captures its own copy, as the loop is long
        // over when the key is pressed.
        const int position = i + 1;
        add(QStringLiteral("quickPaste%1").arg(position), quick[i],
            [this, position] { run(quickPaste(position), QStringLiteral("quick paste hotkey")); });
    }
    // With the paste stack off its two chords are not asked for, so they cannot be reported as
    // failed either. Switching the stack on takes another initHotkeys call to bind them.
    if (m_repo.pasteStackOn()) {
        add(QStringLiteral("stackPush"), prefs.stackPushHotkey,
            [this] { run(pushToStack(), QStringLiteral("stack push hotkey")); });
        add(QStringLiteral("stackPop"), prefs.stackPopHotkey,
            [this] { run(popStackPaste(), QStringLiteral("stack pop hotkey")); });
    }
    m_repo.settings().setFailedHotkeys(failed);
}

void HotkeyActions::unregisterAll() { m_registry.unregisterAll(); }

QCoro::Task<bool> HotkeyActions::pasteTesra(std::optional<models::Tesra> item, QString emptyBody) {
    // There is no co_await between this test and setting the flag, so two calls on one thread
    // cannot both get through. The dropped call returns false without a notice.
    if (m_pasteBusy) co_return false;
    QPointer<HotkeyActions> alive(this);
    m_pasteBusy = true;
    // On every way out, unless the actions are gone meanwhile (the program ending with a paste on its way).
    const auto ended = qScopeGuard([this, alive] {
        if (!alive) return;
        m_pasteBusy = false;
        passPasteTurn();
    });
    if (!item) {
        m_state.notify(QStringLiteral("Nothing to paste"), emptyBody);
        co_return false;
    }
    bool pasted = false;
    try {
        // The application pasted into reads the clipboard when it handles the chord, which may come well after the
        // chord was sent: a paste right behind another (a pop pressed twice) waits until the other's item was read
        // before putting its own there, or both would paste the second.
        if (m_sinceChord.isValid() && !m_sinceChord.hasExpired(kPasteReadLimit.count())) {
            // After a chord sent 400 ms ago, 1500 - 400 = 1100 ms of the limit are left to wait.
            const auto left = kPasteReadLimit - std::chrono::milliseconds(m_sinceChord.elapsed());
            platform::ClipboardBridge clipboard(m_host);
            co_await clipboard.clipboardTaken(left);
            if (!alive) co_return false;
        }
        // Cleared before the new item is put in place and started again only when its chord was
        // sent. If this paste fails on the way, the next one has no chord to wait for.
        m_sinceChord.invalidate();
        co_await m_repo.putOnClipboard(*item);
        const bool granted = alive ? co_await m_state.canSynthesizePaste() : false;
        if (alive && granted) {
            platform::InputInjector injector(m_host);
            pasted = co_await injector.sendPasteChordSafe();
        }
        if (pasted && alive) m_sinceChord.start();
    } catch (...) {
        if (alive)
            m_state.notify(QStringLiteral("Could not paste"), QStringLiteral("That item couldn't be loaded yet."));
        co_return false;
    }
    // Without the grant the item is on the clipboard for the user to paste, but it was not pasted.
    co_return pasted;
}

QCoro::Task<void> HotkeyActions::quickPaste(int position) {
    // No item at position 1 means there are none at all, hence the general text; position 3 gives
    // "There's no item #3 yet."
    const QString empty = position == 1 ? kNoItemsYet() : QStringLiteral("There's no item #%1 yet.").arg(position);
    co_await pasteTesra(m_repo.nthMostRecent(position), empty);
}

// One ended paste starts at most one waiting pop. With three entries and three quick presses, the
// first pastes while the count rises to 2, and the ends of the first two pastes bring it to 1 and
// then 0.
void HotkeyActions::passPasteTurn() {
    if (m_popsWaiting == 0) return;
    // Queued: the pop whose paste just ended takes its entry off the stack first, so the next pop pastes the next one.
    QTimer::singleShot(0, this, [this] {
        if (m_popsWaiting == 0) return;
        // Counted down before the pop starts: should another paste have begun in the meantime,
        // popStackPaste finds it busy and counts the press again.
        --m_popsWaiting;
        run(popStackPaste(), QStringLiteral("stack pop hotkey"));
    });
}

QCoro::Task<void> HotkeyActions::popStackPaste() {
    // The user pressed the key and expects a paste: while another paste runs this one waits its turn rather than
    // being dropped (which entry it pastes is read when its turn comes).
    if (m_pasteBusy) {
        ++m_popsWaiting;
        co_return;
    }
    const QList<models::Tesra> stack = m_repo.pasteStack();
    if (stack.isEmpty()) {
        // Said once, then further presses on an empty stack stay silent until a push clears the
        // flag.
        if (!m_emptyStackNoticeShown) {
            m_emptyStackNoticeShown = true;
            m_state.notify(QStringLiteral("Paste stack is empty"),
                           QStringLiteral("Queue something with the add chord."));
        }
        co_return;
    }
    QPointer<HotkeyActions> alive(this);
    const bool pasted = co_await pasteTesra(stack.first());
    // The entry leaves the stack only after its chord was sent. A failed load or a missing grant
    // keeps it for the next press.
    if (!pasted || !alive) co_return;
    (void)m_repo.output().stack().pop();
    if (m_repo.pasteStack().isEmpty())
        m_state.notify(QStringLiteral("Stack empty"), QStringLiteral("That was the last item."));
}

QCoro::Task<HotkeyActions::CopyRead> HotkeyActions::synthesisedCopy() {
    QPointer<HotkeyActions> alive(this);
    platform::ForegroundApp apps(m_host);
    platform::ClipboardBridge bridge(m_host);
    platform::InputInjector injector(m_host);
    CopyRead read;
    // Asked before the chord and the polling, during which another application could come to the
    // front.
    const std::optional<QString> tag = co_await apps.foregroundAppTag();
    // The baseline must be read before the chord is sent; read afterwards, it could already
    // include the copy, and the loop would wait for a change that had happened.
    const qint64 before = co_await bridge.clipboardSequence();
    if (!alive) co_return read;
    // With our own window up the user acts on the pasteboard as it is. A terminal gets the copy too: the host copies
    // there with the terminal's own chord or takes its selection, never with the Ctrl+C that would interrupt it.
    bool send = !m_state.visible();
    if (send) send = co_await injector.inputInjectionAvailable();
    if (send && alive) {
        read.chordSent = true;
        co_await injector.sendCopyChordSafe();
        // At most 15 pauses of 40 ms, 600 ms plus the time the calls take. If the number has not
        // moved by then, for instance because nothing was selected, the old clipboard content is
        // read below.
        for (int i = 0; i < kCopyPolls; ++i) {
            co_await pause(kCopyPollEvery);
            if (!alive) co_return read;
            const qint64 now = co_await bridge.clipboardSequence();
            if (now != before) break;
        }
    }
    if (!alive || !m_capture) co_return read;
    read.content = co_await m_capture->readClipboardContent();
    // Set after the read, since assigning the content above replaces the whole struct.
    read.content.sourceApp = tag;
    co_return read;
}

// Of what the pasteboard held, the text and its flavours count only when there are neither files nor an image.
static repo::PasteboardContent forCapture(repo::PasteboardContent content) {
    if (!content.paths.isEmpty() || content.image) {
        content.text.reset();
        content.html.reset();
        content.rtf.reset();
    }
    return content;
}

QCoro::Task<void> HotkeyActions::pushToStack() {
    if (m_pushBusy) co_return;
    BusyFlag busy(m_pushBusy);
    QPointer<HotkeyActions> alive(this);
    try {
        const CopyRead read = co_await synthesisedCopy();
        if (!alive) co_return;
        const std::optional<models::Tesra> item = m_repo.capture().captureForStack(forCapture(read.content));
        if (!item) {
            m_state.notify(QStringLiteral("Nothing to queue"), QStringLiteral("Select or copy something first."));
            co_return;
        }
        const QList<models::Tesra> stack = m_repo.pasteStack();
        // Without a copy chord a second press reads the same clipboard again and would queue the
        // same item twice in a row. After a chord the repeat is accepted, as the user asked for a
        // copy.
        if (!read.chordSent && !stack.isEmpty() && stack.last().uid == item->uid) {
            m_state.notify(QStringLiteral("Already queued"), QStringLiteral("That item is already last in the stack."));
            co_return;
        }
        m_repo.output().stack().push(*item);
        m_emptyStackNoticeShown = false;
        m_state.notify(QStringLiteral("Added to stack"),
                       QStringLiteral("Stack: ") + tesra::text::counted(m_repo.pasteStack().size(), u"item", u"items") +
                           u'.');
    } catch (...) {
        if (alive) m_state.notify(QStringLiteral("Could not queue"), QStringLiteral("That item couldn't be read."));
    }
}

QCoro::Task<void> HotkeyActions::saveAndAnnotate() {
    if (m_annotateBusy) co_return;
    BusyFlag busy(m_annotateBusy);
    QPointer<HotkeyActions> alive(this);
    std::optional<QString> remembered;
    // Read before synthesisedCopy, whose chord may replace what is there. It stands in further
    // down when the copy brings no files, no image and only blank text.
    if (m_capture) remembered = co_await m_capture->toolkitText();
    if (!alive) co_return;
    CopyRead read = co_await synthesisedCopy();
    if (!alive) co_return;
    repo::PasteboardContent content = forCapture(read.content);
    const bool blank = !content.text || content.text->trimmed().isEmpty();
    if (content.paths.isEmpty() && !content.image && blank) {
        if (!remembered || remembered->trimmed().isEmpty()) {
            m_state.notify(QStringLiteral("Nothing to save"), QStringLiteral("Select or copy something first."));
            co_return;
        }
        content.text = remembered;
    }
    const auto saved = co_await m_repo.capture().captureForAnnotate(content);
    if (!alive) co_return;
    if (!saved) {
        m_state.notify(QStringLiteral("Nothing to save"), QStringLiteral("That item couldn\u2019t be captured."));
        co_return;
    }
    const auto& [item, kept] = *saved;
    // The item is already saved at this point; only the editor is held back while setup or the
    // account screen is up.
    if (m_state.onboarding() || m_state.accountScreenOpen()) {
        m_state.notify(kept ? QStringLiteral("Saved to Vault") : QStringLiteral("Saved to history"),
                       QStringLiteral("Finish setup, then add details from the popup."));
        co_return;
    }
    m_state.openEditor(std::make_shared<const ui::EditRequest>(ui::EditRequest{.item = item, .kept = kept}));
}

QCoro::Task<void> HotkeyActions::promote() {
    if (m_repo.editor().promoteLast()) co_await vaultFeedback();
}

QCoro::Task<void> HotkeyActions::vaultFeedback() {
    platform::HostFeedback feedback(m_host);
    // Started on its own so the toast does not wait for the sound. The lambda captures nothing and
    // takes the feedback as a parameter, because a coroutine keeps its parameters in its frame,
    // whereas captures would go with the temporary lambda.
    if (m_repo.prefs().promotionSound)
        run([](platform::HostFeedback f) -> QCoro::Task<void> { co_await f.playPromotionSound(); }(feedback),
            QStringLiteral("promotion sound"));
    if (!m_repo.prefs().vaultAnimation) co_return;
    QPointer<HotkeyActions> alive(this);
    const bool shown = co_await feedback.showNativeGemToast();
    // The ordinary notice steps in when the native toast was not shown. With the animation turned
    // off, neither appears.
    if (alive && !shown) notifySaved();
}

void HotkeyActions::notifySaved() {
    m_state.notify(QStringLiteral("Promoted to Vault"), QStringLiteral("Tesra saved it to your Vault."));
}

} // namespace tesra::app
