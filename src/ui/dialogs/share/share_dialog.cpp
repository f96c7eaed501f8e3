/*
 * Builds a dialog that passes one item on, as an offline QR code of its text and as a link made
 * through the repository. The constructor creates both the secret gate and the body, then handlers
 * change the state fields and call refresh(), which picks the page and updates the controls.
 * create() awaits the repository, stores the link and lets showResult() add its widgets, after
 * which copyLink() can use it. Sizing runs beside this: resizes and layout requests from the body
 * reach fitOfflineCode(), which shrinks or restores the offline code, and sizeHint() adds back the
 * height the code gave up.
 */
#include "ui/dialogs/share/share_dialog.h"

#include "data/repo/tesra_repo.h"
#include "theme/gaps.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/dialog_parts.h"
#include "ui/onboarding/account_glyphs.h"
#include "ui/onboarding/screen_parts.h"
#include "ui/paint/qr_code.h"
#include "util/time/timer_source.h"
#include "widgets/dialog_footer.h"
#include "widgets/glyph_view.h"
#include "widgets/hairline_box.h"
#include "widgets/layout_builder.h"
#include "widgets/text_label.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tesra::ui::dialogs {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostButton;
using widgets::GhostStyle;
using widgets::TextLabel;
namespace layout = widgets::layout;

namespace {

// The style is passed as a function of the palette, not as a fixed colour. Callers choose only the
// horizontal alignment, since vertical centring is added here.
TextLabel* bodyText(const QString& text, QWidget* parent, Qt::Alignment align = Qt::AlignLeft) {
    auto* label = new TextLabel(
        text, [](const TesraColors& c) { return TesraTheme::sans(12.5, c.textSecondary, 1.45); }, parent);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

QWidget* sectionTitle(widgets::Glyph icon, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new widgets::GlyphView(icon, 14, theme::token(&TesraColors::textSecondary), row));
    // The stretch of 1 gives the spare width to the text, so the icon stays at the left edge
    // beside it.
    layout->addWidget(new TextLabel(
                          text, [](const TesraColors& c) { return TesraTheme::headline(c.text, 13.5); }, row),
                      1);
    return row;
}

// A QR tile centred on its own row.
QWidget* centredQr(const QString& text, int side, const char* name, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* qr = new QrCodeView(text, side, row);
    // The caller gets the row back, not the tile, so this name is how qrSection() finds the code
    // it later resizes.
    qr->setObjectName(QString::fromLatin1(name));
    layout->addWidget(qr, 0, Qt::AlignHCenter);
    return row;
}

} // namespace

// A missing content counts as empty, so a true result also means that content holds a value.
// qrSection() depends on this when it dereferences the optional.
bool ShareDialog::qrEligible(const models::Tesra& item) {
    return item.kind == models::Kind::string && !item.content.value_or(QString()).isEmpty();
}

// The limit counts UTF-8 bytes, not characters: 1000 ASCII letters fit, while 501 letters "é" take
// 1002 bytes and do not.
bool ShareDialog::qrFits(const models::Tesra& item) {
    return qrEligible(item) && item.content.value_or(QString()).toUtf8().size() <= kMaxQrBytes;
}

// The month names come from a fixed table, so they stay English like the rest of the sentence
// whatever the system locale. month() counts from 1 and the table from 0, hence the subtraction:
// January is 1 and reads entry 0.
QString ShareDialog::expiryLine(const account::ShareLink& link) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // expiresAt is in seconds since the epoch, not milliseconds. The conversion to local time
    // comes before the day and month are read, because the date can differ from the UTC one near
    // midnight.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(link.expiresAt).toLocalTime();
    return (link.oneView ? QStringLiteral("One-time view \u00b7 ") : QString()) + QStringLiteral("expires ") +
           QString::fromLatin1(kMonths[at.date().month() - 1]) + u' ' + QString::number(at.date().day()) +
           QStringLiteral(", ") + at.toString(QStringLiteral("HH:mm"));
}

// The initialisers read m_options because `o` has already been moved from. They also rely on the
// declaration order in the header: m_options before m_secret, and m_secret before m_oneTime.
ShareDialog::ShareDialog(Options o, QWidget* parent)
    : ModalFrame(parent), m_options(std::move(o)), m_secret(m_options.item.tags.contains(QStringLiteral("secret"))),
      m_oneTime(m_secret) {
    setObjectName(QStringLiteral("shareDialog"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new widgets::DialogHeader(
        new widgets::GlyphView(AccountGlyphs::share, 15, theme::token(&TesraColors::textSecondary)),
        QStringLiteral("Share"), m_options.onClose, this);
    header->closeButton()->setObjectName(QStringLiteral("shareClose"));
    column->addWidget(header);

    // Gate and body share one column and are both built now. refresh() at the end hides one of
    // them, so passing the gate needs no further construction.
    m_gate = new QWidget(this);
    buildGate(m_gate);
    column->addWidget(m_gate);
    m_scroll = scrollingMiddle(this, this);
    buildBody(m_scroll->widget());
    // The body is watched because its needs can change while the dialog keeps its size, in which
    // case no resize event would arrive to refit the code.
    m_scroll->widget()->installEventFilter(this);
    column->addWidget(m_scroll, 1);
    refresh();
}

// Defined here, where the timer header is included: the class header only forward-declares
// TimerHandle, and destroying the unique_ptr needs the complete type.
ShareDialog::~ShareDialog() = default;

void ShareDialog::buildGate(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new widgets::GlyphView(AccountGlyphs::lock, 16, theme::token(&TesraColors::secretIcon), page));
    top->addWidget(new TextLabel(
                       QStringLiteral("Share this secret?"),
                       [](const TesraColors& c) { return TesraTheme::headline(c.text, 15); }, page),
                   1);
    layout->addLayout(top);
    layout->addWidget(
        bodyText(QStringLiteral("Anyone with the link or QR can read it. One-time view is recommended."), page));
    // Cancel calls the host's onClose, so it leaves the whole dialog, just like the header's close
    // button. Only Continue leads on to the body.
    layout->addLayout(widgets::dialogButtonRow(page, {.cancelName = QStringLiteral("shareGateCancel"),
                                                      .onCancel = m_options.onClose,
                                                      .actionName = QStringLiteral("shareGateContinue"),
                                                      .actionLabel = QStringLiteral("Continue"),
                                                      .onAction = [this] { passGate(); }}));
}

void ShareDialog::buildBody(QWidget* page) {
    // Braced initialisers are evaluated left to right, so the sections are created in the order
    // they appear. The error line is made even when signed out, and the final stretch takes spare
    // height so the sections stay at the top.
    layout::Column{layout::Margins{20, 14, 20, 16},
                   layout::Spacing{theme::kGapWide},
                   qrSection(page),
                   linkSection(page),
                   m_error =
                       layout::named(new MessageLine(12.5, theme::token(&TesraColors::dangerText), page), "shareError"),
                   layout::Stretch{}}
        .attachTo(page);
}

// The item itself as a QR code, for an item that can be one; nothing otherwise.
QLayout* ShareDialog::qrSection(QWidget* page) {
    auto* section = new QVBoxLayout;
    section->setSpacing(theme::kGap);
    const models::Tesra& item = m_options.item;
    // An item that can't be a code leaves m_contentQr null, as does one that is too long.
    // fitOfflineCode() and sizeHint() both test for that.
    if (!qrEligible(item)) return section;
    section->addWidget(sectionTitle(AccountGlyphs::qr, QStringLiteral("Scan directly, offline"), page));
    if (qrFits(item)) {
        QWidget* code = centredQr(*item.content, kQrSide, "shareContentQr", page);
        // Keeps the tile itself rather than its row, because fitOfflineCode() changes the tile's
        // side and reads its height.
        m_contentQr = code->findChild<QWidget*>(QStringLiteral("shareContentQr"));
        section->addWidget(code);
        section->addWidget(layout::named(
            bodyText(QStringLiteral("Encodes the text itself. Nothing leaves this device."), page, Qt::AlignHCenter),
            "shareQrNote"));
    } else {
        section->addWidget(layout::named(bodyText(QStringLiteral("Too long for a QR code. Use a link instead."), page),
                                         "shareQrTooLong"));
    }
    auto* divider = new widgets::HairlineBox(widgets::HairlineBox::top, page);
    divider->setFixedHeight(1); // it has no height of its own, and would draw nothing
    section->addWidget(divider);
    return section;
}

// The link's options and, once made, the link; signed out, what signing in would give.
QLayout* ShareDialog::linkSection(QWidget* page) {
    auto* section = new QVBoxLayout;
    section->setSpacing(theme::kGap);
    section->addWidget(sectionTitle(AccountGlyphs::link, QStringLiteral("Send a link"), page));
    // Signed out, this returns before m_linkOptions and m_result are set. refresh() tests
    // m_linkOptions before touching any link control, so the two must be created together. The
    // repository pointer must not be null here.
    if (!m_options.repo->canShare()) {
        section->addWidget(
            layout::named(bodyText(QStringLiteral("Sign in to create encrypted share links. Recipients just "
                                                  "open a web page. No account needed on their side."),
                                   page),
                          "shareSignIn"));
        return section;
    }
    section->addWidget(linkOptions(page));
    // An empty holder that showResult() fills once a link exists. It sits in the same section as
    // the options, so the result takes their place when refresh() swaps the two.
    m_result = layout::Column{layout::noMargin}.attachTo(new QWidget(page));
    m_result->hide();
    section->addWidget(m_result);
    return section;
}

QWidget* ShareDialog::linkOptions(QWidget* page) {
    // Assigned before the layout is built because expiryRow() uses it as the parent of its label
    // and buttons.
    m_linkOptions = new QWidget(page);
    layout::Column{
        layout::noMargin,
        layout::Spacing{theme::kGap},
        bodyText(QStringLiteral("The item is encrypted on this device. The key travels inside the link and never "
                                "reaches the server."),
                 m_linkOptions),
        expiryRow(),
        layout::Row{
            layout::Spacing{10},
            m_oneTimeButton = layout::named(new GhostButton({.label = QStringLiteral("One-time view"),
                                                             .size = 28,
                                                             .onTap =
                                                                 [this] {
                                                                     m_oneTime = !m_oneTime;
                                                                     refresh();
                                                                 }},
                                                            m_linkOptions),
                                            "shareOneTime"),
            layout::Cell{.widget = m_oneTimeNote = layout::named(
                             new TextLabel(
                                 QString(), [](const TesraColors& c) { return TesraTheme::sans(12, c.textMuted); },
                                 m_linkOptions),
                             "shareOneTimeNote"),
                         .stretch = 1}},
        layout::Row{layout::Stretch{},
                    m_createButton = layout::named(
                        new ActionButton(
                            QStringLiteral("Create link"), GhostStyle::filled, 30, [this] { create(); }, m_linkOptions),
                        "shareCreate")}}
        .attachTo(m_linkOptions);
    m_createButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return m_linkOptions;
}

// "EXPIRES" and a button for each expiry, one of them chosen.
QLayout* ShareDialog::expiryRow() {
    // The row is released as a bare layout with no widget of its own, to be nested in the options
    // column. That is why its children are given m_linkOptions as parent explicitly.
    QHBoxLayout* row =
        layout::Row{layout::Spacing{theme::kGapTight},
                    new TextLabel(
                        QStringLiteral("EXPIRES"), [](const TesraColors& c) { return TesraTheme::kicker(c.textMuted); },
                        m_linkOptions),
                    layout::Space{theme::kGapTight}}
            .release();
    // The index ties three things together: the entry in kExpiries, the place in m_segments and
    // the value of m_expiry. With m_expiry starting at 1, the first choice is "1 day", or 86400
    // seconds. The lambda captures `i` by value since it runs long after the loop.
    for (int i = 0; i < int(std::size(kExpiries)); ++i) {
        auto* segment = new GhostButton({.label = QString::fromLatin1(kExpiries[i].label),
                                         .size = 28,
                                         .onTap =
                                             [this, i] {
                                                 m_expiry = i;
                                                 refresh();
                                             }},
                                        m_linkOptions);
        segment->setObjectName(QStringLiteral("shareExpiry%1").arg(i));
        m_segments.append(segment);
        row->addWidget(segment);
    }
    row->addStretch(1);
    return row;
}

// The flag is not reset while the dialog lives, so the gate appears at most once per opening.
void ShareDialog::passGate() {
    m_gatePassed = true;
    refresh();
}

// A QCoro task starts running at once and is not cancelled when the returned Task is dropped, so
// the button's handler can ignore it. The busy state is therefore on screen before the repository
// is awaited.
QCoro::Task<void> ShareDialog::create() {
    m_busy = true;
    m_error->show(QString());
    refresh();
    // The dialog can be destroyed while the coroutine is suspended. The guarded pointer turns null
    // then, and it has to be checked before any member is touched after the await.
    QPointer<ShareDialog> self(this);
    std::optional<account::ShareLink> link;
    QString error;
    try {
        link = co_await m_options.repo->createShare(m_options.item, m_oneTime, kExpiries[m_expiry].seconds);
    } catch (const account::ShareException& e) {
        // A ShareException supplies the text shown to the user; any other standard exception gets
        // the fixed sentence below.
        error = QString::fromUtf8(e.what());
    } catch (const std::exception&) {
        error = QStringLiteral("Couldn't create the link. Check your connection.");
    }
    if (!self || !m_open) co_return;
    m_busy = false;
    if (link) {
        m_link = std::move(link);
        // Must come before refresh(), which shows the result holder and looks up the Copy button
        // by name. On failure m_link stays empty, so the options remain visible with their choices
        // and the user can try again.
        showResult();
    }
    m_error->show(error);
    refresh();
}

// Appends to the holder without clearing it, so it must run once per dialog. That holds because
// refresh() hides the options, and the create button with them, once m_link is set.
void ShareDialog::showResult() {
    auto* layout = static_cast<QVBoxLayout*>(m_result->layout());
    layout->setSpacing(12);
    auto* box = new TintBox(theme::token(&TesraColors::sunken), theme::token(&TesraColors::border), 10, m_result);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 6, 6, 6);
    auto* url = selectableMono(m_link->url, 11.5, box);
    url->setObjectName(QStringLiteral("shareUrl"));
    static_cast<QLabel*>(url)->setWordWrap(false);
    // Ignoring the width hint keeps a long, unwrapped link from forcing the row wider than the
    // dialog and pushing the Copy button out. The stretch below gives it whatever width is left.
    url->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(url, 1);
    auto* copy = new GhostButton(
        {.label = QStringLiteral("Copy"), .size = 28, .style = GhostStyle::filled, .onTap = [this] { copyLink(); }},
        box);
    copy->setObjectName(QStringLiteral("shareCopy"));
    row->addWidget(copy);
    layout->addWidget(box);
    layout->addWidget(centredQr(m_link->url, 180, "shareLinkQr", m_result));
    auto* expiry = bodyText(expiryLine(*m_link), m_result, Qt::AlignHCenter);
    expiry->setObjectName(QStringLiteral("shareExpiryLine"));
    layout->addWidget(expiry);
}

// The label changes only after the clipboard call has finished, so "Copied" is not shown early. As
// in create(), the guarded pointer covers a dialog destroyed during the await.
QCoro::Task<void> ShareDialog::copyLink() {
    if (!m_link) co_return;
    QPointer<ShareDialog> self(this);
    co_await m_options.repo->putTextOnClipboard(m_link->url);
    if (!self || !m_open) co_return;
    m_copied = true;
    refresh();
    // Puts the label back after 1600 ms. The handle is kept in a member, and a later copy replaces
    // it.
    m_copyTimer = m_options.timers->singleShot(kCopiedFor, [this] {
        m_copied = false;
        refresh();
    });
}

// Derives what is shown from the state fields alone, so it can be called after any change and as
// often as needed.
void ShareDialog::refresh() {
    // Only a secret item is gated, and only until Continue: m_secret true with m_gatePassed false
    // shows the gate, while every other combination shows the body.
    const bool gated = m_secret && !m_gatePassed;
    m_gate->setVisible(gated);
    m_scroll->setVisible(!gated);
    if (m_linkOptions) {
        m_linkOptions->setVisible(!m_link);
        m_result->setVisible(m_link.has_value());
        for (int i = 0; i < m_segments.size(); ++i)
            m_segments[i]->setGhostStyle(i == m_expiry ? GhostStyle::active : GhostStyle::ghost);
        m_oneTimeButton->setGhostStyle(m_oneTime ? GhostStyle::active : GhostStyle::ghost);
        m_oneTimeNote->setText(m_oneTime ? QStringLiteral("The link dies after the first reveal.")
                                         : QStringLiteral("Anyone with the link can view until it expires."));
        m_createButton->setLabel(m_busy ? QStringLiteral("Encrypting\u2026") : QStringLiteral("Create link"));
        m_createButton->setBusy(m_busy);
        // The Copy button does not exist until showResult() has run, so the lookup may find
        // nothing.
        if (auto* copy = findChild<GhostButton*>(QStringLiteral("shareCopy")))
            copy->setLabel(m_copied ? QStringLiteral("Copied \u2713") : QStringLiteral("Copy"));
    }
    // Swapping pages or controls changes what sizeHint() returns, and the parent layout has to be
    // told to ask again.
    updateGeometry();
}

// Does nothing without an offline code or while the gate covers the body. isVisibleTo() ignores
// whether the dialog itself is on screen yet, so the code can be fitted before the first show.
void ShareDialog::fitOfflineCode() {
    if (!m_contentQr || !m_scroll->isVisibleTo(this)) return;
    // What the body needs with the code at its full side, against the height the dialog was given: read off the
    // dialog itself, whose parts may not be laid out yet when it is first placed.
    QWidget* body = m_scroll->widget();
    // Laid out from the code up first: a holder takes a new side of the code only when it is next laid out.
    for (QWidget* w = m_contentQr->parentWidget(); w; w = w == body ? nullptr : w->parentWidget())
        if (w->layout()) w->layout()->activate();
    // Wrapped sentences grow taller as the width shrinks, so the height is asked for at the
    // dialog's actual width where the body supports it.
    const int needs = body->hasHeightForWidth() ? body->heightForWidth(width()) : body->sizeHint().height();
    // The height taken by everything outside the scroll area, such as the header. The hidden gate
    // does not count in the layout's hint.
    const int around = layout()->sizeHint().height() - m_scroll->sizeHint().height();
    // The overflow the body would have with the code at full side, whatever its present side. With
    // a height of 600, 50 around and a need of 580 at side 200, it is 580 - 200 + 200 - 550 = 30,
    // giving a side of 170. Run again at 170, the need is 550 and the result is still 30, so the
    // size settles.
    const int over = needs - m_contentQr->height() + kQrSide - (height() - around);
    // An overflow above 80 stops at the least side of 120, and the rest scrolls. A negative one,
    // with room to spare, gives the full 200 back.
    const int side = std::clamp(kQrSide - over, kMinQrSide, kQrSide);
    // Resizing the code causes another layout request, which comes back here through
    // eventFilter(). Skipping an unchanged side ends that loop.
    if (side != m_contentQr->height()) m_contentQr->setFixedSize(side, side);
}

void ShareDialog::resizeEvent(QResizeEvent* event) {
    ModalFrame::resizeEvent(event);
    fitOfflineCode();
}

// Only observes: the event still goes to the base class, so the body handles its layout request as
// usual.
bool ShareDialog::eventFilter(QObject* watched, QEvent* event) {
    // The body was laid out anew (a sentence came or went): what it needs is known now, not before.
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest) fitOfflineCode();
    return ModalFrame::eventFilter(watched, event);
}

QSize ShareDialog::sizeHint() const {
    // On the gate page the scroll area is hidden and there is no code to allow for, so the
    // column's own hint is enough.
    if (m_gate->isVisibleTo(this)) return {kWidth, layout()->sizeHint().height()};
    // Asked with the code at its full side, so a window that grows gives it back.
    const int given = m_contentQr ? kQrSide - m_contentQr->height() : 0;
    // The amount given up is taken off the limit and then added back, so the limit stays at
    // kMaxHeight overall. With the code at 170, 30 was given: the limit passed in is 610, and
    // adding 30 brings it to 640.
    return {kWidth, naturalModalHeight(this, m_scroll, kWidth, kMaxHeight - given) + given};
}

} // namespace tesra::ui::dialogs
