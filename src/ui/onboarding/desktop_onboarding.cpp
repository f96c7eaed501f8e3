/*
 * Leads a computer from the permission step through sign-in to a created or unlocked vault.
 * pages() describes the steps as lists of parts, build() turns the current one into widgets, and
 * go() moves to another. Actions are coroutines: start() guards them, startBusy() and fail() frame
 * them, and refresh() maps the busy, error, info and retry state onto the page. gone() tells an
 * action that resumes after an await whether the flow has closed or died meanwhile. The vault work
 * itself is done by the caller's callbacks, and close() drops the session and the typed secrets.
 */
#include "ui/onboarding/desktop_onboarding.h"

#include "data/account/pairing/new_device_pairing.h"
#include "platform/log/error_guard.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/accessibility_step.h"
#include "ui/onboarding/account_glyphs.h"
#include "ui/onboarding/door_card.h"
#include "ui/onboarding/oauth_button.h"
#include "ui/onboarding/screen_parts.h"
#include "ui/passphrase/vault_passphrase_field.h"
#include "widgets/ghost_button.h"
#include "widgets/hoverable.h"
#include "widgets/tesra_mark.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <variant>
#include <vector>

namespace tesra::ui {

using account::SupabaseProvider;
using account::SupabaseSession;
using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostStyle;
using widgets::TextLabel;

namespace {

constexpr int kColumnWidth = 380;

// A text link of the flow: accent text, underlined under the pointer.
class TextLink final : public widgets::Hoverable {
public:
    TextLink(QString label, qreal size, QWidget* parent) : Hoverable(parent), m_label(std::move(label)), m_size(size) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override {
        // The link is as large as its text plus 4 in width and 8 in height: a label that measures
        // 100 by 15 asks for 104 by 23.
        return QFontMetrics(TesraTheme::sans(m_size).font()).size(0, m_label) + QSize(4, 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        QFont font = TesraTheme::sans(m_size).font();
        // refresh() takes the handler away while an action runs. The link then loses its underline
        // and, below, its accent colour, so it looks as inactive as it is.
        font.setUnderline(hasHandler() && isHovered());
        p.setFont(font);
        p.setPen(hasHandler() ? c.accentText : c.hint);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }
    // The colour depends on whether there is a handler, so a change of handler needs a repaint
    // even when the pointer hasn't moved.
    void handlerChanged() override { update(); }

private:
    QString m_label;
    qreal m_size;
};

} // namespace

// m_flow and m_joining are initialised from m_options, not from the moved-from parameter, so
// m_options must be declared before both. signInOnly overrules joining.
DesktopOnboarding::DesktopOnboarding(Options o, QWidget* parent)
    : QWidget(parent), m_options(std::move(o)), m_flow(m_options.auth, m_options.browserSignIn, m_options.onboarding),
      m_joining(m_options.joining && !m_options.signInOnly) {
    setObjectName(QStringLiteral("desktopOnboarding"));
    // The inputs are made once and lent to the pages: field() moves one into the page and
    // clearPage() takes it back. This is why typed text survives a change of step.
    m_emailField = accountField(QStringLiteral("Email"), false, false, this);
    m_emailField->setObjectName(QStringLiteral("flowEmail"));
    m_emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_passwordField = accountField(QStringLiteral("Account password"), true, false, this);
    m_passwordField->setObjectName(QStringLiteral("flowPassword"));
    m_repeatField = accountField(QStringLiteral("Repeat the vault passphrase"), true, false, this);
    m_repeatField->setObjectName(QStringLiteral("flowRepeat"));
    // Takes the repeat field as an argument, so that one has to exist first.
    m_newPassphrase = new VaultPassphraseField(QStringLiteral("Choose a vault passphrase"), m_repeatField, this);
    m_newPassphrase->setObjectName(QStringLiteral("flowNewPassphrase"));
    m_passphraseField = accountField(QStringLiteral("Vault passphrase"), true, false, this);
    m_passphraseField->setObjectName(QStringLiteral("flowPassphrase"));
    m_kitField = new QPlainTextEdit(this);
    m_kitField->setObjectName(QStringLiteral("flowKit"));
    m_kitField->setPlaceholderText(QStringLiteral("Recovery kit"));
    m_kitField->setFont(TesraTheme::mono(12.5).font());
    // Room for four lines and 18 pixels more: with a line spacing of 16 this gives 82.
    m_kitField->setFixedHeight(QFontMetrics(m_kitField->font()).lineSpacing() * 4 + 18);
    m_pairCodeField = accountField(QStringLiteral("2XXX-XXXX-XXXX-XXXX-XXXX"), false, true, this);
    m_pairCodeField->setObjectName(QStringLiteral("flowPairCode"));
    // The inputs wait hidden until a page asks for them. A new input has to join this list and the
    // one in clearPage(), or it would be deleted with the first page that used it.
    for (QWidget* f : std::initializer_list<QWidget*>{m_emailField, m_passwordField, m_repeatField, m_newPassphrase,
                                                      m_passphraseField, m_kitField, m_pairCodeField})
        f->hide();

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(24, 24, 24, 24);
    m_column = new QWidget(holder);
    // With the margins of 24 on both sides, the column fills the width up to 428 pixels. Beyond
    // that it stays at 380 and the layout centres it.
    m_column->setMaximumWidth(kColumnWidth);
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    centre->addWidget(m_column);
    scroll->setWidget(holder);
    // Set again because QScrollArea::setWidget switches the background fill of its widget on.
    holder->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Assigned directly and not through go(), as there are no messages to clear yet.
    m_step = m_options.signInOnly ? DesktopStep::signIn : DesktopStep::accessibility;
    build();
    // build() has just created m_accessibility by way of addAccessibility(), so this can't run
    // earlier.
    if (m_step == DesktopStep::accessibility) m_accessibility->routeAtStart();
}

// The child widgets and the members still exist while this body runs, so close() may clear the
// fields.
DesktopOnboarding::~DesktopOnboarding() { close(); }

// Ends the flow without destroying it: the pairing is cancelled, and the session, passwords, kit
// and code are dropped. It acts once, so the call from the destructor does nothing after an
// earlier one.
void DesktopOnboarding::close() {
    if (!m_open) return;
    // Comes first, so that gone() is already true for an action that resumes during or after the
    // cleanup.
    m_open = false;
    if (m_accessibility) m_accessibility->close();
    dropPairing();
    m_session.reset();
    m_password.clear();
    m_passwordField->clear();
    m_passphraseField->clear();
    m_newPassphrase->setText(QString());
    m_repeatField->clear();
    m_kitField->clear();
    m_pairCodeField->clear();
}

// Clears the messages and the retry, then rebuilds. A sentence meant for the new page therefore
// has to be set after this call and followed by refresh(). m_busy is not touched: an action that
// has ended must clear it before it comes here, or the new page is drawn as busy.
void DesktopOnboarding::go(DesktopStep step) {
    m_error.reset();
    m_info.reset();
    m_retry = nullptr;
    m_step = step;
    build();
}

// ---- Pages ----

QWidget* DesktopOnboarding::header(const QString& title, const QString& subtitle, bool centred, qreal size) {
    auto* box = new QWidget(m_column);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(6);
    auto* heading = new TextLabel(
        title, [size](const TesraColors& c) { return TesraTheme::headline(c.text, size); }, box);
    heading->setObjectName(QStringLiteral("stepTitle"));
    auto* text = new TextLabel(
        subtitle, [](const TesraColors& c) { return TesraTheme::sans(13, c.textSecondary, 1.45); }, box);
    text->setObjectName(QStringLiteral("stepSubtitle"));
    if (centred) {
        heading->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    column->addWidget(heading);
    column->addWidget(text);
    m_layout->addWidget(box);
    return box;
}

// The action goes straight to the ActionButton, and refresh() later only marks the button busy.
// This differs from the entries of m_controls, whose action refresh() installs. Without a row the
// button goes into the page's column; a row must already have a box layout, since the cast below
// checks nothing.
ActionButton* DesktopOnboarding::button(const QString& label, bool primary, std::function<void()> action,
                                        const char* name, QWidget* row) {
    auto* b = new ActionButton(label, primary ? GhostStyle::filled : GhostStyle::ghost, primary ? 44 : 40,
                               std::move(action), row ? row : m_column);
    b->setObjectName(QString::fromLatin1(name));
    m_buttons << b;
    if (row)
        static_cast<QBoxLayout*>(row->layout())->addWidget(b, 1); // the row's buttons share its width alike
    else
        m_layout->addWidget(b);
    return b;
}

QWidget* DesktopOnboarding::door(widgets::Glyph icon, const QString& title, const QString& description,
                                 std::function<void()> action, const char* name) {
    auto* d = new DoorCard(icon, title, description, m_column);
    d->setObjectName(QString::fromLatin1(name));
    // The card gets its action from refresh(), which build() runs at the end, and loses it while
    // the flow is busy. An action set on the card directly would be overwritten there.
    m_controls.append({d, std::move(action)});
    m_layout->addWidget(d);
    return d;
}

// Creates both lines, whether or not there is anything to say; refresh() fills and shows them. The
// page is thus not rebuilt for a message.
void DesktopOnboarding::banners(bool centred) {
    // Returns the tinted box, which refresh() shows or hides, and hands out the text line inside
    // it through the last parameter.
    const auto box = [this, centred](QColor TesraColors::*fill, QColor TesraColors::*ink, const char* name,
                                     MessageLine*& line) {
        auto* banner = new TintBox(theme::token(fill), std::nullopt, 10, m_column);
        auto* inner = new QVBoxLayout(banner);
        inner->setContentsMargins(12, 9, 12, 9);
        line = new MessageLine(12.5, theme::token(ink), banner);
        line->setObjectName(QString::fromLatin1(name));
        if (centred) line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        inner->addWidget(line);
        m_layout->addWidget(banner);
        return banner;
    };
    m_errorBox = box(&TesraColors::dangerBg, &TesraColors::dangerText, "flowError", m_errorBanner);
    // Works while the sign-in waits (busy), so it is none of the controls that busy switches off.
    auto* copy = new widgets::GhostButton(
        {.label = QStringLiteral("Copy sign-in link"), .size = 30, .onTap = [this] { copyBrowserLink(); }}, m_errorBox);
    copy->setObjectName(QStringLiteral("flowCopyLink"));
    // Placed inside the error box, so it disappears together with the error.
    m_errorBox->layout()->addWidget(copy);
    m_copyLink = copy;
    m_infoBox = box(&TesraColors::accentWash, &TesraColors::accentText, "flowInfo", m_infoBanner);
}

void DesktopOnboarding::back(const QString& label, std::function<void()> action) {
    auto* b = new widgets::GhostButton({.label = label, .size = 30}, m_column);
    b->setObjectName(QStringLiteral("flowBack"));
    // Listed with the controls, so Back has no action while the flow is busy.
    m_controls.append({b, std::move(action)});
    m_layout->addWidget(b, 0, Qt::AlignHCenter);
}

void DesktopOnboarding::field(QWidget* f) {
    f->setParent(m_column);
    // setParent hides a widget, so show() is needed after it, even for an input that was visible
    // before.
    f->show();
    m_layout->addWidget(f);
}

// ---- The steps ----

// The parts a page of the flow is made of, top to bottom.
namespace {

struct Wordmark {};
struct Heading {
    QString title;
    QString subtitle;
    bool centred = false;
    qreal size = 21;
};
// One of the inputs that outlive the pages; a passphrase field is told what it asks for on this page.
struct Input {
    QWidget* field;
    // For a QLineEdit only, because add() casts the field to one in order to set it. m_kitField is
    // a QPlainTextEdit and must go without.
    std::optional<QString> placeholder = {};
};
struct Note {
    QString text;
};
// The error and info lines, shown when there is something to say.
struct Banners {
    bool centred = false;
};
// "Try again", shown while the last failure can be retried.
struct Retry {};
// The page's main action (filled) or another one (ghost).
struct Primary {
    QString label;
    std::function<void()> action;
};
struct Secondary {
    QString label;
    std::function<void()> action;
    // Becomes the object name. refresh() finds some of the choices by it, so a renamed one has to
    // be renamed there too.
    const char* name;
};
// Two other actions side by side, each half the width: the welcome's two ways in by e-mail share a line, so the
// page fits the window the welcome opens in.
struct SecondaryPair {
    Secondary first;
    Secondary second;
};
struct Door {
    widgets::Glyph icon;
    QString title;
    QString description;
    std::function<void()> action;
    const char* name;
};
struct Link {
    QString label;
    std::function<void()> action;
    const char* name;
    qreal size = 12.5;
    Qt::Alignment align = Qt::AlignHCenter;
};
// Shown while busy, in place of nothing or of the step's answers.
struct Waiting {
    QString text;
};
struct Back {
    QString label;
    std::function<void()> action;
};
// A part only one page has.
struct Custom {
    // Called while the page is built, at this part's place in the list, and expected to add its
    // widgets to m_layout itself.
    std::function<void()> add;
};

} // namespace

// A struct of its own and not an alias, so the class can declare it before the parts exist. The
// inherited constructors let a page list write a part directly where a Part is expected. The
// monostate alternative adds nothing to the page.
struct DesktopOnboarding::Part : std::variant<std::monostate, Wordmark, Heading, Input, Note, Banners, Retry, Primary,
                                              Secondary, SecondaryPair, Door, Link, Waiting, Back, Custom> {
    using variant::variant;
};

struct DesktopOnboarding::Page {
    DesktopStep step;
    std::vector<Part> parts;
};

// Describes the steps afresh on each build(), so the texts and targets follow m_joining,
// m_pendingEmail and m_signedIn as they are at that moment. A later change to one of these shows
// only after the next build(). The handlers capture this and run long after the list is gone.
std::vector<DesktopOnboarding::Page> DesktopOnboarding::pages() {
    using S = DesktopStep;
    // Makes a handler that moves to the given step when it is clicked, not now.
    const auto to = [this](DesktopStep step) { return [this, step] { go(step); }; };
    // Leaving the pairing pages gives the pairing up; without this, it and a key already received
    // would be kept behind the chooser.
    const auto backToChooser = [this] {
        dropPairing();
        go(S::chooser);
    };
    const Link demo{QStringLiteral("Just exploring? Try the demo  \u2192"),
                    [this] {
                        if (m_options.onDemo) m_options.onDemo();
                    },
                    "flowDemo"};
    const Back back{QStringLiteral("Back"), to(S::welcome)};
    const Secondary createEmail{QStringLiteral("Create with email"), to(S::create), "flowCreateEmail"};
    const Secondary signInEmail{QStringLiteral("Sign in with email"), to(S::signIn), "flowSignInEmail"};
    return {
        {S::accessibility, {Custom{[this] { addAccessibility(); }}}},
        {S::doors,
         {Wordmark{},
          Heading{QStringLiteral("Is this your first device?"),
                  QStringLiteral("It decides whether this computer starts fresh or joins the vault you already have."),
                  true, 22},
          Door{AccountGlyphs::sparkles, QStringLiteral("Start a new vault"),
               QStringLiteral("Starts empty. If you already saved things in Tesra on another device, choose the "
                              "other door."),
               [this] { pickDoor(false); }, "doorNew"},
          Door{AccountGlyphs::devices, QStringLiteral("I already use Tesra on another device"),
               QStringLiteral("Add this computer to the vault you have there. Your saved things stay where they are."),
               [this] { pickDoor(true); }, "doorJoin"},
          demo,
          Back{QStringLiteral("Not now"),
               [this] {
                   if (m_options.onNotNow) m_options.onNotNow();
               }}}},
        {S::welcome,
         {Wordmark{},
          Heading{m_joining ? QStringLiteral("Sign in with the account\nyou use there.")
                            : QStringLiteral("Everything you copy,\non every device."),
                  m_joining
                      ? QStringLiteral("Use the same Google, GitHub, Apple or email account as your other device.")
                      : QStringLiteral("Sign in to sync and back up your vault, end-to-end encrypted."),
                  true, 22},
          Custom{[this] { addOAuthButtons(); }}, Waiting{QStringLiteral("Waiting for your browser\u2026")},
          Banners{true}, Retry{}, Custom{[this] { m_layout->addWidget(m_divider = orDivider(m_column)); }},
          m_joining ? Part{Secondary{signInEmail}} : Part{SecondaryPair{createEmail, signInEmail}}, demo,
          Back{QStringLiteral("Back"), to(S::doors)}}},
        {S::create,
         {Heading{QStringLiteral("Create your account"),
                  QStringLiteral("Start with just an email and a password. You will set your vault passphrase after "
                                 "you confirm your email.")},
          Input{m_emailField}, Input{m_passwordField},
          Note{QStringLiteral("Your account password signs you in. Your vault passphrase, which seals your data "
                              "end-to-end, comes next and we never see it.")},
          Banners{}, Retry{}, Primary{QStringLiteral("Create account"), [this] { submitCreate(); }}, back}},
        {S::confirmEmail,
         {Heading{QStringLiteral("Confirm your email"),
                  QStringLiteral("We sent a link to ") + m_pendingEmail +
                      QStringLiteral(". Confirm it, then sign in to finish setting up your vault. You will choose "
                                     "your vault passphrase then.")},
          Banners{},
          Primary{QStringLiteral("I've confirmed, sign me in"),
                  [this] {
                      // The sign-in page shows this same field, so the address that the
                      // confirmation link went to is already filled in.
                      m_emailField->setText(m_pendingEmail);
                      go(S::signIn);
                  }},
          Secondary{QStringLiteral("Resend email"), [this] { start(resendConfirmation()); }, "flowResend"}, back}},
        {S::oauthCreate,
         {Heading{QStringLiteral("Set your vault passphrase"),
                  QStringLiteral("Signed in. Your vault passphrase seals your data. We never see it and cannot reset "
                                 "it.")},
          Input{m_newPassphrase}, Input{m_repeatField}, Banners{}, Retry{},
          Primary{QStringLiteral("Create vault"), [this] { submitOauthCreate(); }}, back}},
        {S::noVaultHere,
         {Heading{QStringLiteral("This account has nothing saved"),
                  QStringLiteral("You're signed in, but this account has nothing in it yet. If you use Tesra on "
                                 "another device, go back and sign in with the account you use there.")},
          Banners{}, Primary{QStringLiteral("Use a different account"), [this] { useAnotherAccount(); }},
          Secondary{QStringLiteral("Start a new vault with this account"), to(S::oauthCreate), "flowNewVault"}}},
        {S::signIn,
         {Heading{QStringLiteral("Sign in"), QStringLiteral("Sign in to your Tesra account.")}, Input{m_emailField},
          Input{m_passwordField},
          Link{QStringLiteral("Forgot password?"), [this] { start(forgotPassword()); }, "flowForgot", 12,
               Qt::AlignRight},
          Note{QStringLiteral("This resets your account password only. Your vault passphrase is separate; if you "
                              "lost that, use your recovery kit.")},
          Banners{}, Retry{}, Primary{QStringLiteral("Continue"), [this] { submitSignIn(); }}, back}},
        {S::chooser,
         {Heading{QStringLiteral("Unlock your vault"), QStringLiteral("Choose how to unlock on this computer.")},
          Banners{},
          Door{AccountGlyphs::key, QStringLiteral("Enter your vault passphrase"), QStringLiteral("Works anywhere."),
               to(S::passphrase), "doorPassphrase"},
          Door{AccountGlyphs::devices, QStringLiteral("Use another device"),
               QStringLiteral("Type the pairing code shown on a device you already use."), to(S::pairCode), "doorPair"},
          Door{AccountGlyphs::lock, QStringLiteral("I lost my vault passphrase"),
               QStringLiteral("Use your recovery kit."), to(S::recovery), "doorRecovery"},
          Custom{[this] { addLostPassphraseHelp(); }},
          Back{QStringLiteral("Back"), [this] { go(m_signedIn ? S::welcome : S::signIn); }}}},
        {S::passphrase,
         {Heading{QStringLiteral("Enter your passphrase"),
                  QStringLiteral("The one you set when you created your vault.")},
          Input{m_passphraseField, QStringLiteral("Vault passphrase")}, Banners{}, Retry{},
          Primary{QStringLiteral("Unlock"), [this] { submitPassphrase(); }},
          Back{QStringLiteral("Back"), to(S::chooser)}}},
        {S::recovery,
         {Heading{QStringLiteral("Use your recovery kit"),
                  QStringLiteral("Paste the kit you saved, then set a new vault passphrase.")},
          Input{m_kitField}, Input{m_passphraseField, QStringLiteral("New vault passphrase")}, Input{m_repeatField},
          Banners{}, Retry{}, Primary{QStringLiteral("Unlock"), [this] { submitRecovery(); }},
          Back{QStringLiteral("Back"), to(S::chooser)}}},
        {S::pairCode,
         {Heading{QStringLiteral("Use another device"),
                  QStringLiteral("Open Tesra on a device you already use, choose Add a device, and type the code it "
                                 "shows.")},
          Input{m_pairCodeField}, Banners{}, Primary{QStringLiteral("Connect"), [this] { start(connectPairCode()); }},
          Back{QStringLiteral("Back"), backToChooser}}},
        {S::sas,
         {Heading{QStringLiteral("Check the code"),
                  QStringLiteral("Make sure this code matches the one shown on your other device, then approve "
                                 "there.")},
          Custom{[this] { addCheckCode(); }}, Waiting{QStringLiteral("Waiting for the other device to approve\u2026")},
          Custom{[this] { addSasChoices(); }}, Banners{}, Back{QStringLiteral("Back"), backToChooser}}},
    };
}

void DesktopOnboarding::build() {
    clearPage();
    // Local on purpose: the widgets and m_controls take copies of the actions, so the list may go
    // when the page stands.
    const std::vector<Page> all = pages();
    const auto page = std::find_if(all.begin(), all.end(), [this](const Page& p) { return p.step == m_step; });
    // A new DesktopStep needs an entry in pages(). Q_ASSERT is normally compiled out of release
    // builds, so a missing entry has to be found in a debug build.
    Q_ASSERT(page != all.end());
    for (const Part& part : page->parts)
        add(part);
    m_layout->addStretch(1);
    // Has to come last: until now the doors, links and Back have no action, and both message boxes
    // are still visible.
    refresh();
}

void DesktopOnboarding::add(const Part& part) {
    // One overload for each alternative of Part. std::visit doesn't compile when one is missing,
    // so a new part can't be forgotten here.
    struct Adder {
        DesktopOnboarding& f;
        void operator()(std::monostate) const {}
        void operator()(const Wordmark&) const {
            f.m_layout->addWidget(new widgets::TesraWordmark(34, std::nullopt, f.m_column), 0, Qt::AlignHCenter);
        }
        void operator()(const Heading& h) const { f.header(h.title, h.subtitle, h.centred, h.size); }
        void operator()(const Input& i) const {
            if (i.placeholder) static_cast<QLineEdit*>(i.field)->setPlaceholderText(*i.placeholder);
            f.field(i.field);
        }
        void operator()(const Note& n) const {
            f.m_layout->addWidget(new TextLabel(
                n.text, [](const TesraColors& c) { return TesraTheme::sans(12, c.textMuted, 1.4); }, f.m_column));
        }
        void operator()(const Banners& b) const { f.banners(b.centred); }
        void operator()(const Retry&) const {
            // m_retry is read at the click, because it is set by a failure that comes after the
            // page was built. The capture refers to the flow itself and not to the Adder, which is
            // a temporary.
            f.m_retryButton = f.button(
                QStringLiteral("Try again"), false,
                [&f = f] {
                    if (f.m_retry) f.m_retry();
                },
                "flowRetry");
        }
        void operator()(const Primary& b) const { f.button(b.label, true, b.action, "flowPrimary"); }
        void operator()(const Secondary& b) const { f.button(b.label, false, b.action, b.name); }
        void operator()(const SecondaryPair& p) const {
            auto* pair = new QWidget(f.m_column);
            auto* row = new QHBoxLayout(pair);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(12);
            for (const Secondary* b : {&p.first, &p.second})
                f.button(b->label, false, b->action, b->name, pair);
            f.m_layout->addWidget(pair);
        }
        void operator()(const Door& d) const { f.door(d.icon, d.title, d.description, d.action, d.name); }
        void operator()(const Link& l) const {
            auto* link = new TextLink(l.label, l.size, f.m_column);
            link->setObjectName(QString::fromLatin1(l.name));
            f.m_controls.append({link, l.action});
            f.m_layout->addWidget(link, 0, l.align);
        }
        void operator()(const Waiting& w) const {
            auto* waiting = new TextLabel(
                w.text, [](const TesraColors& c) { return TesraTheme::sans(12.5, c.textMuted); }, f.m_column);
            waiting->setObjectName(QStringLiteral("flowWaiting"));
            waiting->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            f.m_waiting = waiting;
            f.m_layout->addWidget(waiting);
        }
        void operator()(const Back& b) const { f.back(b.label, b.action); }
        void operator()(const Custom& c) const { c.add(); }
    };
    // The cast gives std::visit the variant base, as older standard libraries don't accept a type
    // derived from std::variant.
    std::visit(Adder{*this}, static_cast<const Part::variant&>(part));
}

void DesktopOnboarding::clearPage() {
    // The inputs outlive the page; everything else of the old page goes.
    for (QWidget* f : std::initializer_list<QWidget*>{m_emailField, m_passwordField, m_repeatField, m_newPassphrase,
                                                      m_passphraseField, m_kitField, m_pairCodeField}) {
        // Must happen before the layout is emptied. Moving an input out of m_column also takes it
        // out of the layout, so the loop below doesn't meet it and delete it.
        f->hide();
        f->setParent(this);
    }
    if (m_accessibility) {
        m_accessibility->close();
        // Closed and forgotten here but not deleted: it still lies in the layout, so the loop
        // below does that.
        m_accessibility = nullptr;
    }
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        // Out of the tree at once, so nothing finds the old page; deleted once the event that got here ends.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // The item is just the layout's wrapper and belongs to whoever took it out; deleting it
        // leaves the widget alone.
        delete item;
    }
    m_controls.clear();
    m_buttons.clear();
    // refresh() reads null as "this page has no such part", so no pointer to the old page may
    // stay. m_copyLink isn't listed because it is read only when m_errorBanner is set, and
    // banners() sets the two together.
    m_errorBanner = m_infoBanner = nullptr;
    m_errorBox = m_infoBox = m_retryButton = m_waiting = m_divider = m_sasChoices = nullptr;
}

void DesktopOnboarding::addAccessibility() {
    // onNext reads m_joining when the step ends: someone who is joining skips the doors, as their
    // question is already answered.
    m_accessibility =
        new AccessibilityStep({.host = m_options.host,
                               .os = m_options.os,
                               .timers = m_options.timers,
                               .setAlwaysOnTop = m_options.setAlwaysOnTop,
                               .onNext = [this] { go(m_joining ? DesktopStep::welcome : DesktopStep::doors); }},
                              m_column);
    m_layout->addWidget(m_accessibility);
}

void DesktopOnboarding::addOAuthButtons() {
    for (SupabaseProvider provider : {SupabaseProvider::google, SupabaseProvider::github, SupabaseProvider::apple}) {
        auto* b = new OAuthButton(provider, {}, m_column);
        // The provider is captured by value, since the loop variable is gone by the time of the
        // click.
        m_controls.append({b, [this, provider] { start(startOAuth(provider)); }});
        m_layout->addWidget(b);
    }
}

void DesktopOnboarding::addLostPassphraseHelp() {
    // Belongs to neither m_controls nor m_buttons, so the busy state doesn't switch the help off.
    auto* help = new widgets::LearnMore(QStringLiteral("fix.lostPassphrase"), m_options.help,
                                        QStringLiteral("What to do if you lost your passphrase"), 12, m_column);
    help->setObjectName(QStringLiteral("flowLostHelp"));
    m_layout->addWidget(help, 0, Qt::AlignHCenter);
}

void DesktopOnboarding::addCheckCode() {
    auto* box = new TintBox(theme::token(&TesraColors::sunken), theme::token(&TesraColors::border), 12, m_column);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(16, 14, 16, 14);
    QFont font = TesraTheme::mono(40).font();
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 10);
    // The text is fixed when the page is built, so m_sas must be set before go() leads here.
    // Dashes stand in when there is no code.
    auto* code = new SelectableText(m_sas.value_or(QStringLiteral("----")), font, box);
    code->setObjectName(QStringLiteral("flowCheckCode"));
    code->setAlignment(Qt::AlignCenter);
    inner->addWidget(code);
    m_layout->addWidget(box);
}

// The two answers, hidden while the key is awaited.
void DesktopOnboarding::addSasChoices() {
    // One container for both answers, so refresh() can hide them together while the waiting line
    // is shown.
    m_sasChoices = new QWidget(m_column);
    auto* choices = new QVBoxLayout(m_sasChoices);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(12);
    // The first round makes the filled button, 44 high, which awaits the key; the second makes the
    // danger one, 40 high. Rejecting awaits nothing and so needs no start().
    for (const bool match : {true, false}) {
        auto* b = new ActionButton(match ? QStringLiteral("The codes match") : QStringLiteral("They don't match"),
                                   match ? GhostStyle::filled : GhostStyle::danger, match ? 44 : 40,
                                   match ? std::function<void()>([this] { start(confirmPairSas()); })
                                         : std::function<void()>([this] { rejectPairSas(); }),
                                   m_sasChoices);
        b->setObjectName(match ? QStringLiteral("flowPrimary") : QStringLiteral("flowNoMatch"));
        m_buttons << b;
        choices->addWidget(b);
    }
    m_layout->addWidget(m_sasChoices);
}

// Maps the state onto whatever the current page holds, and changes none of that state. While busy,
// the controls get an empty action and the buttons are marked busy. Parts that the page lacks are
// null and are skipped.
void DesktopOnboarding::refresh() {
    for (const auto& [control, action] : std::as_const(m_controls)) {
        if (control) control->setOnTap(m_busy ? std::function<void()>() : action);
    }
    for (const auto& b : std::as_const(m_buttons)) {
        if (b) b->setBusy(m_busy);
    }
    // One test is enough for the error line, the info line and their boxes, because banners()
    // creates them in one go.
    if (m_errorBanner) {
        m_errorBanner->show(m_error.value_or(QString()));
        m_errorBox->setVisible(m_error.has_value());
        m_infoBanner->show(m_info.value_or(QString()));
        m_infoBox->setVisible(m_info.has_value());
        m_copyLink->setVisible(m_browserLink.has_value() && m_error.has_value());
    }
    if (m_retryButton) m_retryButton->setVisible(bool(m_retry));
    // The offer of the link says the window waits: it stands in for the waiting line and for the e-mail and demo
    // choices, which wait with the browser anyway, so the page stays whole in the window.
    const bool linkOffered = m_browserLink.has_value() && m_error.has_value();
    if (m_waiting) m_waiting->setVisible(m_busy && !linkOffered);
    for (const char* name : {"flowCreateEmail", "flowSignInEmail", "flowDemo"}) {
        if (auto* choice = m_column->findChild<QWidget*>(QString::fromLatin1(name))) {
            // When creating and signing in share a line, the buttons lie in a row widget and the
            // whole row is hidden. When joining, the sign-in button lies directly in the column
            // and is hidden itself, as the demo link is. Hiding the parent in that case would
            // blank the whole page.
            QWidget* row = choice->parentWidget() == m_column ? choice : choice->parentWidget();
            row->setVisible(!linkOffered);
        }
    }
    // While the browser is waited for, its line takes the place of the "or" before the e-mail buttons (they wait
    // too), so the page stays whole in the window.
    if (m_divider) m_divider->setVisible(!m_busy);
    if (m_sasChoices) m_sasChoices->setVisible(!m_busy);
}

// ---- Actions ----

void DesktopOnboarding::startBusy(bool clearInfo) {
    // Set before the first await of an action, so that refresh() takes the actions from the
    // controls while it runs. The old error goes at once; the info line stays unless the argument
    // asks for it to go.
    m_busy = true;
    m_error.reset();
    if (clearInfo) m_info.reset();
    refresh();
}

// The usual end of a failed action: the page, the session and the typed text stay, so the user can
// try again. m_retry is left alone, which lets routeAfterAuth() set it just before this call.
void DesktopOnboarding::fail(const QString& sentence) {
    m_busy = false;
    m_error = sentence;
    refresh();
}

// Reads nothing through this, which may point to a destroyed flow by the time an action asks. self
// is tested before m_open for the same reason.
bool DesktopOnboarding::gone(const QPointer<DesktopOnboarding>& self) { return !self || !self->m_open; }

// A QCoro task runs up to its first suspension when it is called, so the action has already begun
// when it arrives here, with startBusy() done. The guard's own task is dropped and runs on without
// its handle.
void DesktopOnboarding::start(QCoro::Task<void> action) { guard(std::move(action)); }

QCoro::Task<void> DesktopOnboarding::guard(QCoro::Task<void> action) {
    QPointer<DesktopOnboarding> self(this);
    const bool finished = co_await platform::guarded(std::move(action), QStringLiteral("onboarding"));
    // An action that finished has set its own state. Otherwise the failure below ends the busy
    // state, which would lock the page if it stayed.
    if (finished || gone(self)) co_return;
    fail(QStringLiteral("Something went wrong. Try again."));
}

// Frames a callback of the caller, whose result is empty on success and a sentence on failure.
// Success just ends the busy state and clears the error; it neither changes the page nor closes
// the flow.
QCoro::Task<void> DesktopOnboarding::run(std::function<Outcome()> action) {
    startBusy();
    QPointer<DesktopOnboarding> self(this);
    // action is a by-value parameter, so it lives in the coroutine's frame during the await,
    // together with the session and passphrase it has captured.
    const std::optional<QString> failure = co_await action();
    if (gone(self)) co_return;
    m_busy = false;
    m_error = failure;
    refresh();
}

// Uses the m_email and m_password that takeCredentials() stored, not the fields, and so must
// follow a successful call of it.
QCoro::Task<void> DesktopOnboarding::signInEmail() {
    startBusy();
    QPointer<DesktopOnboarding> self(this);
    auto done = co_await m_flow.signIn(m_email, m_password);
    if (gone(self)) co_return;
    if (!done.ok()) {
        fail(done.sentence);
        co_return;
    }
    m_session = std::move(done.value);
    // Makes Back on the chooser lead to the welcome page instead of the sign-in page.
    m_signedIn = true;
    // Awaited and not started anew, so the routing stays under the guard of the sign-in. It calls
    // startBusy() itself, so there is no idle moment in between.
    co_await routeAfterAuth();
}

QCoro::Task<void> DesktopOnboarding::signUpEmail() {
    startBusy();
    QPointer<DesktopOnboarding> self(this);
    auto done = co_await m_flow.signUp(m_email, m_password);
    if (gone(self)) co_return;
    if (!done.ok()) {
        fail(done.sentence);
        co_return;
    }
    // An account without a session means that the e-mail has to be confirmed first, so the flow
    // waits on a page of its own and asks for a sign-in later.
    if (!done.value->session) {
        // Both values are set before go(): the page is drawn from m_busy, and its heading contains
        // the pending address.
        m_busy = false;
        m_pendingEmail = done.value->confirmEmail;
        go(DesktopStep::confirmEmail);
        co_return;
    }
    m_session = std::move(done.value->session);
    m_signedIn = true;
    co_await routeAfterAuth();
}

QCoro::Task<void> DesktopOnboarding::startOAuth(SupabaseProvider provider) {
    startBusy();
    QPointer<DesktopOnboarding> self(this);
    // Copied because it is called again after the sign-in, when the flow and its options may no
    // longer exist.
    const auto handoff = m_options.browserHandoff;
    if (handoff) co_await handoff(true);
    // Runs while the sign-in below is still being awaited, possibly after the flow has gone, so it
    // captures the QPointer and not this.
    const auto browserMissing = [self](const QUrl& link) {
        if (self) self->offerBrowserLink(link);
    };
    auto done = co_await m_flow.browserSignIn(provider, browserMissing);
    // Comes before the gone() check and uses the copy, so the hand-off is ended even when the flow
    // was closed during the sign-in. After offerBrowserLink() this is the second call with false,
    // which the callback has to accept.
    if (handoff) co_await handoff(false);
    if (gone(self)) co_return;
    // The link belongs to this attempt alone. If it stayed, a later error would bring up the copy
    // button for a sign-in that is over.
    m_browserLink.reset();
    if (!done.ok()) {
        fail(done.sentence);
        co_return;
    }
    m_session = std::move(done.value);
    m_signedIn = true;
    co_await routeAfterAuth();
}

void DesktopOnboarding::offerBrowserLink(const QUrl& link) {
    if (!m_open) return;
    // Fully encoded, so blanks and special characters in the link survive copying and pasting.
    m_browserLink = link.toString(QUrl::FullyEncoded);
    // Set directly and not through fail(): the sign-in is still waiting, so m_busy has to stay on.
    m_error = QStringLiteral("Tesra couldn\u2019t open a browser on this computer. Open the sign-in link in a browser "
                             "here; this window finishes the sign-in.");
    refresh();
    // The window stepped aside for a browser that never came: it comes back to say so.
    if (m_options.browserHandoff) (void)platform::guarded(m_options.browserHandoff(false), QStringLiteral("sign-in"));
}

void DesktopOnboarding::copyBrowserLink() {
    if (!m_browserLink || !m_options.copyText) return;
    m_options.copyText(*m_browserLink);
    // m_error is kept, because the offer of the link and its copy button are shown only while
    // there is an error.
    m_info = QStringLiteral("Sign-in link copied.");
    refresh();
}

// Asks what the signed-in account needs and opens that page. m_session must be set, as it is
// dereferenced without a test.
QCoro::Task<void> DesktopOnboarding::routeAfterAuth() {
    startBusy();
    QPointer<DesktopOnboarding> self(this);
    const auto done = co_await m_flow.route(*m_session, m_joining);
    if (gone(self)) co_return;
    if (!done.ok()) {
        // The step and the session stay; "Try again" repeats only the check.
        m_retry = [this] { start(routeAfterAuth()); };
        fail(done.sentence);
        co_return;
    }
    // Cleared before go() in the cases below, since the next page is drawn from it.
    m_busy = false;
    // Has no default case, so the compiler can warn when a new outcome is added and no page is
    // chosen for it.
    switch (*done.value) {
    case account::AfterSignIn::unlock:
        go(DesktopStep::chooser);
        break;
    case account::AfterSignIn::nothingHere:
        go(DesktopStep::noVaultHere);
        break;
    case account::AfterSignIn::createVault:
        go(DesktopStep::oauthCreate);
        break;
    }
}

QCoro::Task<void> DesktopOnboarding::forgotPassword() {
    // Read from the field, because m_email is stored only when a sign-in or a sign-up is
    // submitted.
    const QString email = m_emailField->text().trimmed();
    if (email.isEmpty()) {
        m_error = QStringLiteral("Enter your email above, then tap Forgot password.");
        refresh();
        co_return;
    }
    startBusy(true);
    QPointer<DesktopOnboarding> self(this);
    const auto done = co_await m_flow.sendPasswordReset(email);
    if (gone(self)) co_return;
    tell(done);
}

QCoro::Task<void> DesktopOnboarding::resendConfirmation() {
    startBusy(true);
    QPointer<DesktopOnboarding> self(this);
    // Uses the address of the sign-up and not the field, since this page doesn't show the field.
    const auto done = co_await m_flow.resendConfirmation(m_pendingEmail);
    if (gone(self)) co_return;
    tell(done);
}

// Ends an action that stays on its page. On success the value is itself the sentence for the info
// line; on failure the sentence goes to the error line.
void DesktopOnboarding::tell(const account::AccountResult<QString>& done) {
    if (!done.ok()) {
        fail(done.sentence);
        return;
    }
    m_busy = false;
    m_info = *done.value;
    refresh();
}

// ---- Pairing with another device ----

void DesktopOnboarding::dropPairing() {
    // An action that is waiting can hold its own shared pointer, so reset() alone wouldn't end the
    // pairing; cancel() comes first. With no pairing the function just clears the key, so it may
    // be called at any time.
    if (m_pairing) m_pairing->cancel();
    m_pairing.reset();
    m_pairedKey.reset();
}

QCoro::Task<void> DesktopOnboarding::connectPairCode() {
    if (m_pairCodeField->text().trimmed().isEmpty()) {
        m_error = QStringLiteral("Enter the pairing code.");
        refresh();
        co_return;
    }
    startBusy();
    QPointer<DesktopOnboarding> self(this);
    // Taken into a local first: if the flow has gone in the meantime, the open pairing can still
    // be cancelled through it.
    auto opened = co_await m_flow.openPairing(m_session.value_or(SupabaseSession{}), m_pairCodeField->text());
    if (opened.ok()) {
        // Held from here, so closing the flow or going back cancels it.
        if (gone(self))
            (*opened.value)->cancel();
        else
            m_pairing = std::move(*opened.value);
    }
    if (gone(self)) co_return;
    // A failed opening and a failed handshake meet in the cleanup at the end, each with its own
    // sentence.
    QString sentence = opened.sentence;
    if (opened.ok()) {
        const auto shaken = co_await account::OnboardingFlow::handshake(m_pairing);
        if (gone(self)) co_return;
        if (shaken.ok()) {
            // With busy off, the next page shows the two answers instead of the waiting line. The
            // code has to be stored before go(), which draws it.
            m_busy = false;
            m_sas = *shaken.value;
            go(DesktopStep::sas);
            co_return;
        }
        sentence = shaken.sentence;
    }
    dropPairing();
    fail(sentence);
}

QCoro::Task<void> DesktopOnboarding::confirmPairSas() {
    // A copy of the pointer, so the pairing object lives through the await even if dropPairing()
    // runs in between. Without a pairing there is nothing to confirm.
    const std::shared_ptr<account::NewDevicePairing> pairing = m_pairing;
    if (!pairing) co_return;
    startBusy();
    const SupabaseSession session = m_session.value_or(SupabaseSession{});
    if (m_pairedKey) {
        // The key came and opened the vault; only the hand-off failed. The other device sends it once, so asking
        // the relay again would only wait out its time limit: the hand-off is tried again at once.
        co_await handOverPairedKey(session);
        co_return;
    }
    QPointer<DesktopOnboarding> self(this);
    auto received = co_await m_flow.receiveKey(pairing, session);
    if (gone(self)) co_return;
    if (received.key.ok()) {
        // Kept in the member before the hand-over, so that after a refused one the next click
        // finds the key and skips the relay.
        m_pairedKey = std::move(*received.key.value);
        co_await handOverPairedKey(session);
        co_return;
    }
    // After a refusal the pairing is just let go; in the other cases dropPairing() cancels it
    // first. No key is stored at this point either way.
    if (received.refused)
        m_pairing.reset();
    else
        dropPairing();
    m_busy = false;
    go(DesktopStep::chooser);
    // Set after go(), which would have cleared it, and therefore shown by another refresh().
    m_error = received.key.sentence;
    refresh();
}

QCoro::Task<void> DesktopOnboarding::handOverPairedKey(SupabaseSession session) {
    QPointer<DesktopOnboarding> self(this);
    // m_pairedKey must be set. It is passed without a move, so the key is still here if the caller
    // refuses it; the session is a by-value copy and can be moved.
    Outcome paired = m_options.onPaired(std::move(session), *m_pairedKey);
    const std::optional<QString> text = co_await std::move(paired);
    if (gone(self)) co_return;
    // Bound: the key is the repository's now. Refused: it stays for "The codes match" to hand it over again.
    if (!text) m_pairedKey.reset();
    m_busy = false;
    m_error = text;
    refresh();
}

void DesktopOnboarding::rejectPairSas() {
    // The pairing is ended before the page changes, so a key can't be accepted for codes that
    // differ. The sentence follows go(), which clears the messages.
    dropPairing();
    go(DesktopStep::chooser);
    m_error = QStringLiteral("Pairing canceled. If the codes keep differing, someone may be interfering with your "
                             "connection. Try again on a network you trust.");
    refresh();
}

void DesktopOnboarding::useAnotherAccount() {
    // Forgets the session of the empty account, but not m_joining: that becomes true, so the
    // welcome page asks for the account used on the other device, and the next route is asked on
    // the same terms.
    m_session.reset();
    m_signedIn = false;
    m_joining = true;
    go(DesktopStep::welcome);
}

void DesktopOnboarding::pickDoor(bool joining) {
    // Decides more than the next page: the welcome text, whether creating an account by e-mail is
    // offered there, and what m_flow.route() is told after the sign-in.
    m_joining = joining;
    go(DesktopStep::welcome);
}

// Stores the credentials in members because later steps need them after the page has changed:
// without a session, unlocking and recovery pass them on. The e-mail is trimmed; the password is
// taken as typed. Both are stored even when the answer is false.
bool DesktopOnboarding::takeCredentials(const QString& missingSentence) {
    m_email = m_emailField->text().trimmed();
    m_password = m_passwordField->text();
    if (!m_email.isEmpty() && !m_password.isEmpty()) return true;
    m_error = missingSentence;
    refresh();
    return false;
}

void DesktopOnboarding::submitCreate() {
    // signUpEmail() begins to run as soon as it is called, so it must stand behind the check.
    if (takeCredentials(QStringLiteral("Enter your email and a password."))) start(signUpEmail());
}

void DesktopOnboarding::submitSignIn() {
    if (takeCredentials(QStringLiteral("Enter your email and password."))) start(signInEmail());
}

// Tests for an empty passphrase first, so two empty fields are not taken for a match.
void DesktopOnboarding::submitOauthCreate() {
    const QString passphrase = m_newPassphrase->text();
    if (passphrase.isEmpty()) {
        m_error = QStringLiteral("Choose a passphrase.");
    } else if (passphrase != m_repeatField->text()) {
        m_error = QStringLiteral("Passphrases don't match.");
    } else {
        const SupabaseSession session = m_session.value_or(SupabaseSession{});
        // run() calls the lambda before it first suspends, so this is still valid there. The
        // session and the passphrase are captured as copies and don't depend on the members or the
        // field later.
        start(run([this, session, passphrase] { return m_options.createVault(session, passphrase); }));
        return;
    }
    // Reached only with an error to show; the accepted path has returned, after startBusy() did
    // its own refresh().
    refresh();
}

void DesktopOnboarding::submitPassphrase() {
    const QString passphrase = m_passphraseField->text();
    // An empty field is ignored without a sentence; the page stays as it is.
    if (passphrase.isEmpty()) return;
    // A session takes precedence. Without one, the e-mail and password stored by takeCredentials()
    // go to the caller together with the passphrase.
    if (m_session) {
        const SupabaseSession session = *m_session;
        start(run([this, session, passphrase] { return m_options.unlock(session, passphrase); }));
    } else {
        start(run([this, passphrase] { return m_options.unlockWithPassword(m_email, m_password, passphrase); }));
    }
}

void DesktopOnboarding::submitRecovery() {
    // Trimmed only for the empty test below; the caller receives the kit as it was pasted.
    const QString kit = m_kitField->toPlainText();
    // The same field asks for the current passphrase on the unlock page and for the new one here;
    // the placeholder tells the user which.
    const QString passphrase = m_passphraseField->text();
    if (kit.trimmed().isEmpty() || passphrase.isEmpty()) {
        m_error = QStringLiteral("Paste the kit and choose a passphrase.");
    } else if (passphrase != m_repeatField->text()) {
        m_error = QStringLiteral("Passphrases don't match.");
    } else if (m_session) {
        const SupabaseSession session = *m_session;
        start(run([this, session, kit, passphrase] { return m_options.recover(session, kit, passphrase); }));
        return;
    } else {
        start(run(
            [this, kit, passphrase] { return m_options.recoverWithPassword(m_email, m_password, kit, passphrase); }));
        return;
    }
    refresh();
}

} // namespace tesra::ui
