/*
 * Shows one global shortcut and lets the user record a new one. startRecording releases the global
 * hotkeys and focuses the pill, eventFilter catches the pill's events, and onKey turns a key press
 * into a new binding, an error sentence or a cancel. These methods and setBinding change the state
 * fields first and then call showState, which redraws the line, the chips and the pill from them.
 * A recorded chord is handed to onChanged and not stored here, so the chips change when setBinding
 * delivers it.
 */
#include "ui/settings/hotkey_row.h"

#include "platform/hotkeys/shortcut_label.h"
#include "theme/tesra_theme.h"
#include "ui/settings/settings_blocks.h"
#include "widgets/ghost_button.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tesra::ui::settings {

using platform::HotkeyBinding;
using theme::TesraColors;
using theme::TesraTheme;

namespace {

// The fallback for a refused chord whose holder is unknown; showState names the holder instead
// when setBinding was given one.
constexpr auto kFailed = "This shortcut could not register. Another app may already use it; pick a different one.";

// One key cap of a chord: a small bordered chip in the monospaced font.
class Chip final : public QWidget {
public:
    Chip(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
        // With a fixed policy the layout gives the chip exactly its size hint, so the cap hugs its
        // text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("keyChip"));
    }
    [[nodiscard]] QString text() const { return m_text; }
    QSize sizeHint() const override { return widgets::paddedTextSize(TesraTheme::mono(12).font(), m_text, 7, 3); }

protected:
    void paintEvent(QPaintEvent*) override {
        const TesraColors& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, rect(), 5, c.surfaceRaised, c.border);
        p.setFont(TesraTheme::mono(12).font());
        p.setPen(c.text);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The highlighted recording pill; it takes the keyboard focus while the row records.
class Pill final : public QWidget {
public:
    explicit Pill(QWidget* parent) : QWidget(parent) {
        // Without a focus policy that admits it, the pill could be passed over for keyboard focus,
        // and the row records through the pill's key events.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("recordingPill"));
    }
    QSize sizeHint() const override { return widgets::paddedTextSize(font(), text(), 12, 6); }
    static QString text() { return QStringLiteral("Press a shortcut\u2026  (Esc to cancel)"); }

protected:
    void paintEvent(QPaintEvent*) override {
        const TesraColors& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, rect(), 8, c.accentWash, c.accent);
        p.setFont(font());
        p.setPen(c.accentText);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    // Hides QWidget::font, which is not virtual. sizeHint and paintEvent both resolve to this one,
    // so the pill is measured with the font it is painted in; a call through a QWidget pointer
    // still gets the widget's own font.
    [[nodiscard]] QFont font() const { return TesraTheme::mono(11).font(); }
};

} // namespace

QString HotkeyRow::modifierSentence(platform::HostOs os) {
    using platform::HotkeyModifier;
    QStringList names;
    for (HotkeyModifier m : {HotkeyModifier::control, HotkeyModifier::alt, HotkeyModifier::shift, HotkeyModifier::meta})
        names << platform::modifierCaption(m, os);
    return QStringLiteral("Use at least one modifier (%1).").arg(names.join(QStringLiteral(" / ")));
}

// The base row is built without content; the finished `content` widget is put into its layout at
// the end. showState comes last because it dereferences the line, help, chip, button and pill
// widgets created here.
HotkeyRow::HotkeyRow(Options options, QWidget* parent)
    : SettingsRow(nullptr, false, parent), m_options(std::move(options)) {
    auto* content = new QWidget(this);
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    left->addWidget(textLabel(m_options.label, labelStyle(), content, QStringLiteral("rowLabel")));
    m_line = textLabel(m_options.description, captionStyle(), content, QStringLiteral("hotkeyLine"));
    left->addWidget(m_line);
    m_failedHelp = new widgets::LearnMore(QStringLiteral("hotkey.registerFailed"), m_options.help,
                                          QStringLiteral("Why a shortcut is refused"), 11.5, content);
    left->addWidget(m_failedHelp, 0, Qt::AlignLeft);
    line->addLayout(left, 1);

    m_chipBox = new QWidget(content);
    m_chipRow = new QHBoxLayout(m_chipBox);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(4);
    line->addWidget(m_chipBox);
    m_change = settingsButton(
        QStringLiteral("Change"), std::nullopt, [this] { startRecording(); }, false, false, content);
    m_change->setObjectName(QStringLiteral("hotkeyChange"));
    line->addWidget(m_change);
    m_pill = new Pill(content);
    // The row filters the pill's events, so the key handling lives in HotkeyRow::eventFilter and
    // the pill itself needs no callback.
    m_pill->installEventFilter(this);
    line->addWidget(m_pill);
    layout()->addWidget(content);
    showState();
}

HotkeyRow::~HotkeyRow() {
    // Recording unregistered every global hotkey; a row that goes away meanwhile brings them back.
    if (m_recording && m_options.reregister) m_options.reregister();
}

void HotkeyRow::setBinding(const HotkeyBinding& binding, bool failed, const std::optional<QString>& heldBy) {
    // A holder counts just for a refused chord: setBinding(b, false, "X") stores no holder.
    // Normalising before the comparison keeps a leftover name from causing a redraw.
    const std::optional<QString> holder = failed ? heldBy : std::nullopt;
    // Unchanged input returns early, which spares deleting and rebuilding the chips on repeated
    // refreshes.
    if (binding == m_binding && failed == m_failed && holder == m_heldBy) return;
    m_binding = binding;
    m_failed = failed;
    m_heldBy = holder;
    showState();
}

QStringList HotkeyRow::chips() const { return m_binding.chipsOn(m_options.os); }

QString HotkeyRow::lineText() const { return m_line->text(); }

void HotkeyRow::startRecording() {
    // The global hotkeys are released before keys are read; a chord still registered could fire
    // its action instead of reaching the pill.
    if (m_options.unregisterAll) m_options.unregisterAll();
    m_recording = true;
    m_error.reset();
    showState();
    // Focus follows showState, because a hidden widget cannot take it and showState is what makes
    // the pill visible.
    m_pill->setFocus(Qt::OtherFocusReason);
}

void HotkeyRow::cancelRecording() {
    // Makes a cancel outside a recording harmless: the hotkeys are registered again just once for
    // each recording that is cancelled.
    if (!m_recording) return;
    m_recording = false;
    showState();
    m_pill->clearFocus();
    if (m_options.reregister) m_options.reregister();
}

void HotkeyRow::onKey(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Escape) {
        cancelRecording();
        return;
    }
    const std::optional<HotkeyBinding> binding = HotkeyBinding::fromEvent(event, m_options.os);
    if (!binding) return; // a modifier alone: keep recording
    // Ctrl+K ends the recording and reaches onChanged; K alone falls through to the modifier
    // sentence and the recording goes on.
    if (binding->ctrl || binding->shift || binding->alt || binding->win) {
        // Recording ends before the handler runs, so a setBinding call made from it shows the
        // chips at once, and the destructor does not register the hotkeys a second time. No
        // reregister call follows here: that is left to onChanged.
        m_recording = false;
        showState();
        m_pill->clearFocus();
        if (m_options.onChanged) m_options.onChanged(*binding);
        return;
    }
    m_error = modifierSentence(m_options.os);
    showState();
}

bool HotkeyRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_pill || !m_recording) return SettingsRow::eventFilter(watched, event);
    switch (event->type()) {
    // Qt offers a key as ShortcutOverride first; accepting it makes the same key arrive as an
    // ordinary KeyPress, which the next case records.
    case QEvent::ShortcutOverride:
        // Every key goes to the recorder, none to the window's shortcuts.
        event->accept();
        return true;
    case QEvent::KeyPress:
        onKey(*static_cast<QKeyEvent*>(event));
        return true;
    case QEvent::MouseButtonPress:
        cancelRecording();
        return true;
    default:
        return SettingsRow::eventFilter(watched, event);
    }
}

void HotkeyRow::showState() {
    // The order sets the priority: a recording error outranks a refused registration, and a known
    // holder outranks the general refusal text. The description shows when none applies.
    if (m_error) {
        m_line->setText(*m_error);
        m_line->setStyle([](const TesraColors& c) { return TesraTheme::sans(11.5, c.dangerText, 1.4); });
    } else if (m_failed && m_heldBy) {
        // Tesra itself holds the chord: "another app" would send the user looking in the wrong place.
        m_line->setText(QStringLiteral("Tesra\u2019s \u201c%1\u201d already uses this shortcut; pick a different one.")
                            .arg(*m_heldBy));
        m_line->setStyle([](const TesraColors& c) { return TesraTheme::sans(11.5, c.dangerText, 1.4); });
    } else if (m_failed) {
        m_line->setText(QString::fromUtf8(kFailed));
        m_line->setStyle([](const TesraColors& c) { return TesraTheme::sans(11.5, c.dangerText, 1.4); });
    } else {
        m_line->setText(m_options.description);
        m_line->setStyle(captionStyle());
    }
    // The help link explains refusals from outside, so it stays hidden while the line shows a
    // recording error or names one of Tesra's own rows.
    m_failedHelp->setVisible(!m_error && m_failed && !m_heldBy);

    // takeAt hands over the layout item but does not delete the widget inside it, so both are
    // deleted; otherwise old chips would stay in m_chipBox under the new ones.
    while (QLayoutItem* item = m_chipRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& caption : chips())
        m_chipRow->addWidget(new Chip(caption, m_chipBox));
    m_chipBox->setVisible(!m_recording);
    m_change->setVisible(!m_recording);
    m_pill->setVisible(m_recording);
}

} // namespace tesra::ui::settings
