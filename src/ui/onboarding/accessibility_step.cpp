/*
 * Builds the page that explains the permission and moves the flow on through onNext. The open
 * button prompts for the permission; if the answer is still no, it opens the system settings and
 * starts the watcher, and a grant seen by the watcher brings the application back to the front
 * before the flow moves on. The start route, both buttons and the watcher all advance through
 * next(), which does nothing once close() has run. Coroutines that touch the step after a wait
 * hold a QPointer to it, since it can be destroyed meanwhile.
 */
#include "ui/onboarding/accessibility_step.h"

#include "platform/hotkeys/shortcut_label.h"
#include "platform/input/input_injector.h"
#include "platform/system/app_activation.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/accessibility_grant_watcher.h"
#include "ui/onboarding/account_glyphs.h"
#include "ui/onboarding/screen_parts.h"
#include "widgets/glyph_view.h"
#include "widgets/text_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostStyle;
using widgets::TextLabel;

AccessibilityStep::AccessibilityStep(Options o, QWidget* parent) : QWidget(parent), m_options(std::move(o)) {
    setObjectName(QStringLiteral("accessibilityStep"));
    platform::HostChannels* host = m_options.host;
    m_watcher = new AccessibilityGrantWatcher(
        [host](bool prompt) { return platform::InputInjector(*host).inputInjectionAvailable(prompt); },
        [this] { granted(); }, *m_options.timers, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* title = new TextLabel(
        QStringLiteral("Let Tesra paste for you"),
        [](const TesraColors& c) { return TesraTheme::headline(c.text, 21); }, this);
    title->setObjectName(QStringLiteral("stepTitle"));
    column->addWidget(title);
    column->addWidget(new TextLabel(
        QStringLiteral("macOS asks permission before any app can press keys for you. Tesra uses it to paste the "
                       "item you pick straight into the app you were just in, and to grab your selection when you "
                       "press the save and annotate hotkey."),
        [](const TesraColors& c) { return TesraTheme::sans(13, c.textSecondary, 1.45); }, this));
    column->addSpacing(8);

    auto* card = new TintBox(theme::token(&TesraColors::sunken), theme::token(&TesraColors::border), 12, this);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(14, 12, 14, 12);
    cardRow->setSpacing(10);
    cardRow->addWidget(
        new widgets::GlyphView(AccountGlyphs::keyboard, 16, theme::token(&TesraColors::accentText), card), 0,
        Qt::AlignTop);
    auto* note = new QLabel(card);
    note->setObjectName(QStringLiteral("accessibilityNote"));
    note->setWordWrap(true);
    note->setTextFormat(Qt::RichText);
    note->setFont(TesraTheme::sans(12.5).font());
    m_note = note;
    cardRow->addWidget(note, 1);
    column->addWidget(card);
    column->addSpacing(8);

    m_openButton = new ActionButton(
        QStringLiteral("Open Accessibility settings"), GhostStyle::filled, 44, [this] { openSettings(); }, this);
    m_openButton->setObjectName(QStringLiteral("accessibilityOpen"));
    column->addWidget(m_openButton);
    m_skipButton = new ActionButton(
        QStringLiteral("Skip for now"), GhostStyle::ghost, 40, [this] { skip(); }, this);
    m_skipButton->setObjectName(QStringLiteral("accessibilitySkip"));
    column->addWidget(m_skipButton);
    column->addStretch(1);
    // Both calls use widgets made above, so they come last.
    refresh();
    refreshNote();
}

AccessibilityStep::~AccessibilityStep() = default;

bool AccessibilityStep::event(QEvent* event) {
    // The note's colours are written into its rich text, so the text is built again whenever the
    // lookup may give another colour set.
    if (event->type() == QEvent::Show || event->type() == QEvent::Polish ||
        event->type() == theme::ThemeChangeEvent::eventType())
        refreshNote();
    return QWidget::event(event);
}

void AccessibilityStep::refreshNote() {
    // The paste chord in the monospaced face, named the way this platform names it, in the set's colours.
    const auto& c = TesraTheme::lookup(this);
    const QString chord = platform::platformChords(QStringLiteral("\u2318V"), m_options.os);
    const QFont mono = TesraTheme::mono(12.5).font();
    // The monospaced family is named only if it has every character of the chord. If the chord is
    // ⌘V and the face has V but no ⌘, %2 becomes empty and the whole chord stays in the label's
    // own font.
    const bool monoHasIt =
        std::all_of(chord.begin(), chord.end(), [&mono](QChar ch) { return QFontMetrics(mono).inFont(ch); });
    // One arg() call with all four values fills the markers in a single pass, so a percent sign
    // inside a value is not taken for a marker. The chord is escaped because the label reads the
    // text as HTML.
    m_note->setText(QStringLiteral("<span style=\"color:%1\">Skipping is fine. Tesra still keeps everything you copy, "
                                   "and picking an item still copies it. You just press <span style=\"%2color:%3\">"
                                   "%4</span> yourself.</span>")
                        .arg(c.textSecondary.name(),
                             monoHasIt ? QStringLiteral("font-family:'%1';").arg(mono.family()) : QString(),
                             c.text.name(), chord.toHtmlEscaped()));
}

void AccessibilityStep::close() {
    m_open = false;
    m_watcher->cancel();
}

void AccessibilityStep::next() {
    if (m_open && m_options.onNext) m_options.onNext();
}

QCoro::Task<void> AccessibilityStep::routeAtStart() {
    QPointer<AccessibilityStep> self(this);
    // Passing false keeps the start of the flow from raising a prompt; only the open button passes
    // true.
    const bool trusted = co_await platform::InputInjector(*m_options.host).inputInjectionAvailable(false);
    if (!self || !m_open) co_return;
    if (trusted || m_options.os == platform::HostOs::Linux) next();
}

QCoro::Task<void> AccessibilityStep::openSettings() {
    // Set before the first wait, so the buttons show as busy while the prompt is being answered.
    m_busy = true;
    refresh();
    QPointer<AccessibilityStep> self(this);
    // A local copy, because the step may be destroyed while the window is being lowered and the
    // settings call after it still needs the host.
    platform::HostChannels* host = m_options.host;
    const bool trusted = co_await platform::InputInjector(*host).inputInjectionAvailable(true);
    if (!trusted && self) {
        // System Settings must be able to come in front of the window.
        if (m_options.setAlwaysOnTop) co_await m_options.setAlwaysOnTop(false);
        co_await platform::InputInjector(*host).openInputPermissionSettings();
    }
    // A step closed meanwhile must not start polling: close() has already cancelled the watcher,
    // and a later start would undo that.
    if (!self || !m_open) co_return;
    m_busy = false;
    // Set whatever the answer was, so the second button reads "Done, continue" from here on; it
    // still runs skip().
    m_opened = true;
    refresh();
    if (trusted) {
        next();
    } else {
        m_watcher->start();
    }
}

void AccessibilityStep::skip() {
    // Cancelled first, so a check still running cannot report a grant and move the flow on a
    // second time.
    m_watcher->cancel();
    // Not awaited: next() follows without waiting for the window change to finish.
    if (m_options.setAlwaysOnTop) m_options.setAlwaysOnTop(true);
    next();
}

QCoro::Task<void> AccessibilityStep::granted() {
    if (!m_open) co_return;
    QPointer<AccessibilityStep> self(this);
    platform::HostChannels* host = m_options.host;
    // openSettings() let other windows come in front, so the window goes back on top and the
    // application is activated before the next step shows. A close during either wait is caught by
    // the test of m_open in next().
    if (m_options.setAlwaysOnTop) co_await m_options.setAlwaysOnTop(true);
    co_await platform::AppActivation(*host).activateApp();
    if (!self) co_return;
    next();
}

void AccessibilityStep::refresh() {
    m_openButton->setBusy(m_busy);
    m_skipButton->setBusy(m_busy);
    m_skipButton->setLabel(m_opened ? QStringLiteral("Done, continue") : QStringLiteral("Skip for now"));
}

} // namespace tesra::ui
