/*
 * Builds the Voice settings page once and from then on only updates its widgets in place. Data
 * runs one way: the model reports a change, refresh() copies its whole state into m_state, and
 * every control is set from that copy. User actions go the other way as calls on the model, mostly
 * through run(), and their effect shows up with the next refresh. The two word fields stay outside
 * that loop: they are filled during build() and read back by saveWords(), so a refresh cannot
 * overwrite typing. A hidden page ignores changes and catches up when it is shown.
 */
#include "ui/settings/voice_pane.h"

#include "platform/log/error_guard.h"
#include "platform/voice/voice_key_names.h"
#include "theme/gaps.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/dialog_parts.h"
#include "ui/dialogs/shared/field_box.h"
#include "ui/dialogs/shared/growing_text_edit.h"
#include "ui/onboarding/screen_parts.h"
#include "ui/settings/settings_blocks.h"
#include "ui/text/model_download_text.h"
#include "widgets/layout_builder.h"
#include "widgets/rounded_box.h"
#include "widgets/settings_toggle_row.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tesra::ui::settings {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::SettingsToggleRow;
using namespace widgets::layout;

namespace {

constexpr widgets::Glyph kMic = 0xE118;     // mic
constexpr widgets::Glyph kCopy = 0xE09E;    // copy
constexpr widgets::Glyph kShowRaw = 0xE06D; // chevron-down
constexpr widgets::Glyph kHideRaw = 0xE070; // chevron-up
// Item data needs a plain number where the model has an optional id. refresh() writes -1 for a
// missing id and chooseDevice() turns -1 back into no id, so the number itself is never passed to
// the model.
constexpr int kDefaultDevice = -1;          // the drop-down's value for the system default
constexpr int kDeviceWidth = 240;           // the drop-down; its arrow takes about 44 of it

// A multi-line field in the input box of the design system: `minLines` to `maxLines` lines show. Answers the box;
// `field` is the text edit inside it.
QWidget* wordsField(const QString& name, const QString& hint, const QString& text, QWidget* parent,
                    dialogs::GrowingTextEdit*& field) {
    auto* box = new dialogs::FieldBox({.radius = 10}, parent);
    const QFont font = TesraTheme::mono(12).font();
    field = new dialogs::GrowingTextEdit(0, 8, box);
    field->setFont(font);
    // The lower limit is in pixels and the upper one in lines. With a line spacing of 16 and a
    // document margin of 4, three lines need 3 * 16 + 2 * 4 = 56 pixels. The metrics come from the
    // same font the field was given, so changing one means changing both.
    field->setLimits(int(3 * QFontMetrics(font).lineSpacing() + 2 * field->document()->documentMargin()), 8);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setTabChangesFocus(true);
    dialogs::makeBare(field);
    // The scroll bar only once the text outgrows the box: at exactly the lines shown the plain text edit
    // still offers a few pixels of scrolling.
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lambda has the field as its context object, so the connection ends with the field and
    // the captured pointer cannot outlive it.
    QObject::connect(field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, field,
                     [edit = field](const QSizeF& size) {
                         // The layout of a plain text edit reports its height in lines, not
                         // pixels, so 8 here is the same figure as the line limit above. Eight
                         // lines keep the bar off and a ninth turns it on.
                         edit->setVerticalScrollBarPolicy(size.height() > 8 ? Qt::ScrollBarAsNeeded
                                                                            : Qt::ScrollBarAlwaysOff);
                     });
    Column{Margins{10, 6, 6, 6}, field}.attachTo(box);
    dialogs::focusOnPress(box, field);
    // Set last, after the size handler is connected, so that saved text longer than eight lines
    // gets its scroll bar at once and not only after the first edit.
    field->setPlainText(text);
    return box;
}

// Selectable text of a result; it grows with its lines (a dictation is at most a few minutes of speech).
dialogs::GrowingTextEdit* resultText(const QString& name, const QFont& font, QWidget* parent) {
    auto* text = new dialogs::GrowingTextEdit(0, 40, parent);
    text->setObjectName(name);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setFont(font);
    text->setReadOnly(true);
    // Must follow setReadOnly(), which resets the interaction flags itself. Naming both flags lets
    // the keyboard as well as the mouse select text in a field that cannot be edited.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFrameShape(QFrame::NoFrame);
    dialogs::makeBare(text);
    return text;
}

// Setting the text of a plain text edit drops its selection and moves the cursor to the start,
// even when the text is the same. refresh() runs on every model change, so without the comparison
// a user could not keep part of a result selected long enough to copy it.
void setTextKeepingSelection(QPlainTextEdit* edit, const QString& text) {
    if (edit->toPlainText() != text) edit->setPlainText(text);
}

} // namespace

// A thin bar showing a fraction: the model download, the microphone's level.
class LevelBar final : public QWidget {
public:
    LevelBar(const QString& label, QWidget* parent) : QWidget(parent) {
        // The bar paints no text, so the label reaches the user only through assistive technology.
        setAccessibleName(label);
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Takes any finite value and stores it limited to 0 to 1, so callers may pass a scaled level
    // without checking it. An unchanged fraction returns before update(), which spares a repaint
    // on refreshes that concern something else.
    void setFraction(double fraction) {
        fraction = std::clamp(fraction, 0.0, 1.0);
        if (fraction == m_fraction) return;
        m_fraction = fraction;
        update();
    }
    [[nodiscard]] double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent*) override {
        const TesraColors& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, rect(), 2, c.border);
        if (m_fraction > 0) {
            QRectF filled = rect();
            // A tiny fraction still shows as a dot of 4 pixels, twice the corner radius: on a bar
            // 300 wide, 0.005 would give 1.5 pixels and is drawn as 4. Exactly zero draws the
            // track alone.
            filled.setWidth(std::max(4.0, filled.width() * m_fraction));
            widgets::paintRoundedBox(p, filled, 2, c.accent);
        }
    }

private:
    double m_fraction = 0;
};

// The singular is tested first because 60 also divides evenly and would read "1 minutes". Anything
// that is not a whole number of minutes stays in seconds, so 61 gives "61 seconds", while 0 gives
// "0 minutes".
QString VoicePane::limitText(int seconds) {
    if (seconds == 60) return QStringLiteral("1 minute");
    if (seconds % 60 == 0) return QStringLiteral("%1 minutes").arg(seconds / 60);
    return QStringLiteral("%1 seconds").arg(seconds);
}

// args.model must not be null: it is dereferenced right here. The initializers rely on the
// declaration order in the header, where m_args comes first, because m_model refers to the object
// m_args owns and m_state is read through m_model. build() already uses m_state for the first
// values of the switches.
VoicePane::VoicePane(Args args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)), m_model(*m_args.model), m_state(m_model.state()) {
    setObjectName(QStringLiteral("voicePane"));
    build();
    // The pane is the context, so the callback stops with it. Changes that arrive while the pane
    // is hidden are dropped here, and showEvent() makes up for them.
    m_model.watch(this, [this] {
        if (isVisible()) refresh();
    });
    // Called directly because the pane is not visible yet and the watcher would skip it. This
    // gives the controls that build() left empty their texts, handlers and visibility.
    refresh();
}

VoicePane::~VoicePane() = default;

void VoicePane::build() {
    const QString key = platform::pushToTalkKeyName(m_args.os);
    const VoiceWords words = m_model.words(); // taken once: typed words survive every refresh
    auto* title = textLabel(
        QStringLiteral("Voice"), [](const TesraColors& c) { return TesraTheme::headline(c.text, 22); }, this,
        QStringLiteral("paneTitle"));
    title->setContentsMargins(0, 0, 0, 8);
    const auto caption = [this](const QString& text) { return textLabel(text, captionStyle(), this); };
    // The member pointers are assigned inside this list while the layout is put together, so
    // refresh() must not run before it is complete.
    Column{
        Margins{28, 22, 28, 28},
        Spacing{0},
        title,
        caption(QStringLiteral("Speak into a text field and keep a copy in Tesra. Voice notes go straight to your "
                               "vault. English, processed on this computer. Audio is never saved.")),
        Space{6},
        m_enable = named(new SettingsToggleRow({.label = QStringLiteral("Enable Voice"),
                                                .value = m_state.enabled,
                                                .sub = voiceSetupNote(m_state.downloadBytes)},
                                               this),
                         "voiceEnable"),
        new widgets::SettingsRow(buildStatus(), false, this),
        m_shortcuts = named(
            new SettingsToggleRow({.label = key + QStringLiteral(" shortcuts"),
                                   .value = m_state.shortcuts,
                                   .sub = QStringLiteral("You can also start and stop Voice from the tray menu.")},
                                  this),
            "voiceShortcuts"),
        new widgets::SettingsRow(buildNotes(key), false, this),
        m_punctuation =
            named(new SettingsToggleRow(
                      {.label = QStringLiteral("Punctuation and capitalization"), .value = m_state.punctuation}, this),
                  "voicePunctuation"),
        buildDeviceRow(),
        new widgets::SettingsRow(buildTest(), true, this),
        sectionLabel(QStringLiteral("Preferred spelling"), this),
        caption(QStringLiteral("One word or phrase per line, for example Claude or Tesra. This fixes spelling and "
                               "capitalization after recognition. It does not boost what the speech model hears.")),
        Space{8},
        wordsField(QStringLiteral("voiceSpellings"), QStringLiteral("Claude\nTesra\nPostgreSQL"), words.spellingsText(),
                   this, m_spellings),
        sectionLabel(QStringLiteral("Word corrections"), this),
        caption(QStringLiteral("Explicit replacements, one per line: cloud code => Claude Code. Whole phrases only. "
                               "Rules never cascade. To limit a rule to an app, add | chrome. Voice notes use global "
                               "rules.")),
        Space{8},
        wordsField(QStringLiteral("voiceRules"), QStringLiteral("cloud code => Claude Code"), words.rulesText(), this,
                   m_rules),
        Space{12},
        Cell{.widget = m_save =
                 named(new ActionButton(
                           QStringLiteral("Save words and corrections"), widgets::GhostStyle::filled, 30,
                           [this] { (void)platform::guarded(saveWords(), QStringLiteral("voice words")); }, this),
                       "voiceSave"),
             .align = Qt::AlignLeft},
        m_status = textLabel({}, monoStyle(11.5, &TesraColors::textSecondary), this, QStringLiteral("voiceStatus")),
        Space{14},
        caption(QStringLiteral("Words and corrections stay on this device. Saved dictations follow normal history "
                               "retention. Promote one to keep it, or use Voice note.")),
        Stretch{},
    }
        .attachTo(this);
    // This handler is set once because refresh() never takes it away: punctuation can be switched
    // even during a recording. The handlers of the Enable and shortcuts switches depend on the
    // state and are set in refresh().
    m_punctuation->setOnChanged([this](bool on) { run(m_model.setPunctuation(on), "punctuation"); });
    m_status->setContentsMargins(0, 8, 0, 0);
    setStatus({});
}

// Status, with the setup download and the ways out of a failed setup.
QWidget* VoicePane::buildStatus() {
    auto* status = new QWidget(this);
    m_message = textLabel({}, labelStyle(), status, QStringLiteral("voiceMessage"));
    m_download = named(new LevelBar(QStringLiteral("Voice setup download"), status), "voiceDownload");
    // Both buttons share this container. Hiding it hides them together, so the microphone button
    // appears only when setup is unfinished and access to the microphone was denied as well.
    m_setupButtons = new QWidget(status);
    Row{noMargin, Spacing{theme::kGap},
        named(settingsButton(
                  QStringLiteral("Retry setup"), SettingsGlyphs::refresh,
                  [this] { run(m_model.retrySetup(), "retry"); }, false, false, m_setupButtons),
              "voiceRetry"),
        m_micSettings = named(settingsButton(
                                  QStringLiteral("Open Microphone settings"), kMic,
                                  [this] { run(m_model.openMicrophoneSettings(), "microphone settings"); }, false,
                                  false, m_setupButtons),
                              "voiceMicSettings"),
        Stretch{}}
        .attachTo(m_setupButtons);
    return Column{noMargin, Spacing{theme::kGap}, m_message, m_download, m_setupButtons}.attachTo(status);
}

// The how-to text depends only on the system's key names and is final here. The limit note starts
// empty because it quotes the recording limit, which can change with the state, so refresh() words
// it.
QWidget* VoicePane::buildNotes(const QString& key) {
    auto* notes = new QWidget(this);
    return Column{noMargin, Spacing{theme::kGap},
                  textLabel(QStringLiteral("Hold %1 to dictate. Release to finish. Double-tap to keep recording, then "
                                           "tap once to finish. Hold %2 first to save a voice note instead. Escape "
                                           "cancels.")
                                .arg(key, platform::voiceNoteKeyName(m_args.os)),
                            captionStyle(), notes, QStringLiteral("voiceHowTo")),
                  m_limitNote = textLabel({}, captionStyle(), notes, QStringLiteral("voiceLimitNote"))}
        .attachTo(notes);
}

QWidget* VoicePane::buildDeviceRow() {
    PlainRow device = plainRow(QStringLiteral("Microphone"), std::nullopt, false, this);
    m_deviceRow = named(device.row, "voiceDeviceRow");
    m_devices = named(new QComboBox(device.row), "voiceDevices");
    m_devices->setFixedWidth(kDeviceWidth);
    m_devices->setFont(TesraTheme::sans(12.5).font());
    // QComboBox emits activated only when the user picks an entry. With currentIndexChanged,
    // refresh() filling the list or setting the index would write the microphone setting back to
    // the model.
    connect(m_devices, &QComboBox::activated, this, &VoicePane::chooseDevice);
    device.right->addWidget(m_devices);
    return device.row;
}

// The test dictation, the last result and an unsaved result's ways out.
QWidget* VoicePane::buildTest() {
    auto* test = new QWidget(this);
    const auto button = [test](const QString& label, std::function<void()> tap, const char* name) {
        return named(settingsButton(label, std::nullopt, std::move(tap), false, false, test), name);
    };
    // The test button is created without an action. refresh() gives it one whenever a test may
    // start, while Stop and Cancel keep their actions and are shown or hidden instead.
    Column{noMargin,
           Spacing{theme::kGap},
           Row{noMargin, Spacing{theme::kGap},
               m_test = named(
                   settingsButton(QStringLiteral("Test microphone and transcription"), kMic, {}, false, false, test),
                   "voiceTest"),
               m_stop = button(
                   QStringLiteral("Stop"), [this] { m_model.stop(); }, "voiceStop"),
               m_cancel = button(
                   QStringLiteral("Cancel"), [this] { m_model.cancel(); }, "voiceCancel"),
               Stretch{}},
           m_volume = named(new LevelBar(QStringLiteral("Microphone volume"), test), "voiceVolume"),
           buildResult(test),
           buildPendingButtons(test)}
        .attachTo(test);
    return test;
}

QWidget* VoicePane::buildResult(QWidget* parent) {
    m_result = new QWidget(parent);
    return Column{noMargin, Spacing{theme::kGapTight},
                  m_text = resultText(QStringLiteral("voiceText"), TesraTheme::sans(13).font(), m_result),
                  Row{noMargin, Spacing{theme::kGap},
                      named(settingsButton(
                                QStringLiteral("Copy result"), kCopy,
                                [this] {
                                    // The text is read from m_state at the moment of the click, so
                                    // the button copies the latest result and not the one present
                                    // when it was built. The function is optional, and calling an
                                    // empty std::function would throw.
                                    if (m_args.copyText) m_args.copyText(m_state.text);
                                },
                                false, false, m_result),
                            "voiceCopy"),
                      m_rawToggle = named(settingsButton(
                                              QStringLiteral("Raw transcript"), kShowRaw,
                                              [this] {
                                                  // Whether the raw text is open belongs to the pane
                                                  // and not to the model, so it carries over to later
                                                  // results. refresh() then applies both the
                                                  // visibility and the arrow.
                                                  m_showRaw = !m_showRaw;
                                                  refresh();
                                              },
                                              false, false, m_result),
                                          "voiceRawToggle"),
                      Stretch{}},
                  m_raw = resultText(QStringLiteral("voiceRaw"), TesraTheme::mono(11.5).font(), m_result)}
        .attachTo(m_result);
}

QWidget* VoicePane::buildPendingButtons(QWidget* parent) {
    m_pendingButtons = new QWidget(parent);
    return Row{noMargin, Spacing{theme::kGap},
               named(settingsButton(
                         QStringLiteral("Retry save"), std::nullopt, [this] { run(m_model.retrySave(), "retry save"); },
                         true, false, m_pendingButtons),
                     "voiceRetrySave"),
               named(settingsButton(
                         QStringLiteral("Discard unsaved result"), std::nullopt,
                         [this] { run(m_model.discardPending(), "discard"); }, false, true, m_pendingButtons),
                     "voiceDiscard"),
               Stretch{}}
        .attachTo(m_pendingButtons);
}

// Catches up on whatever the watcher skipped while the pane was hidden.
void VoicePane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// Safe to repeat at any time, since it derives each control from the state and the pane's own
// flags, and leaves the word fields alone. The state is copied first so that all controls show the
// same moment, and so that the copy button later finds the text that is on display.
void VoicePane::refresh() {
    m_state = m_model.state();
    const VoicePaneState& s = m_state;
    const bool busy = s.busy();

    m_enable->setValue(s.enabled);
    // While an unsaved result waits, the switch has no handler, so Voice cannot be turned off from
    // here before that result is saved or discarded. Being busy does not block it.
    m_enable->setOnChanged(s.pending ? std::function<void(bool)>()
                                     : [this](bool on) { run(m_model.setEnabled(on), "enable"); });

    m_message->setText(s.message);
    // Both ends are excluded: a progress of 0 or 1 shows no bar, 0.4 does.
    m_download->setVisible(s.enabled && !s.ready && s.downloadProgress > 0 && s.downloadProgress < 1);
    m_download->setFraction(s.downloadProgress);
    // Starting the worker counts as busy, so the buttons disappear while a setup attempt is
    // launching and return if it ends without becoming ready.
    m_setupButtons->setVisible(s.enabled && !s.ready && !busy);
    m_micSettings->setVisible(s.micDenied);

    m_shortcuts->setValue(s.shortcuts);
    m_shortcuts->setOnChanged(busy ? std::function<void(bool)>()
                                   : [this](bool on) { run(m_model.setShortcuts(on), "shortcuts"); });
    m_limitNote->setText(QStringLiteral("Pressing %1 briefly opens the microphone while checking the gesture. Wait "
                                        "for the pulsing shadow before speaking. The icon follows your voice. "
                                        "Recording ends after %2.")
                             .arg(platform::pushToTalkKeyName(m_args.os), limitText(s.maxSeconds)));
    m_punctuation->setValue(s.punctuation);

    m_deviceRow->setVisible(!s.devices.isEmpty());
    // The form of std::equal with four iterators also compares the lengths, so an added or removed
    // device counts as a change and neither list is read past its end.
    const bool sameDevices =
        std::equal(s.devices.cbegin(), s.devices.cend(), m_listedDevices.cbegin(), m_listedDevices.cend(),
                   [](const VoiceDevice& a, const VoiceDevice& b) { return a.id == b.id && a.name == b.name; });
    // The level changes often during a recording and each change can lead here. Refilling the list
    // every time would disturb an open drop-down for nothing, so it happens only when an id or a
    // name differs.
    if (!sameDevices) {
        m_listedDevices = s.devices;
        m_devices->clear();
        // Long names end in an ellipsis, the whole name in the entry's tooltip.
        const QFontMetrics metrics(m_devices->font());
        for (const VoiceDevice& device : s.devices) {
            // 240 minus the 44 for the arrow leaves 196 pixels for the name. The id travels as
            // qint64, the type that the lookup below and chooseDevice() use too.
            m_devices->addItem(metrics.elidedText(device.name, Qt::ElideRight, kDeviceWidth - 44),
                               QVariant::fromValue<qint64>(device.id.value_or(kDefaultDevice)));
            m_devices->setItemData(m_devices->count() - 1, device.name, Qt::ToolTipRole);
        }
    }
    // Runs on every refresh, as the chosen device can change while the list does not. If the saved
    // device is not in the list, findData() answers -1 and the drop-down shows no selection.
    m_devices->setCurrentIndex(m_devices->findData(QVariant::fromValue<qint64>(s.device.value_or(kDefaultDevice))));
    m_devices->setEnabled(!busy);

    // A new test needs a ready worker, nothing in progress and no unsaved result. The action is
    // replaced on each refresh, so it goes away as soon as one of these stops being true.
    m_test->setOnTap(s.ready && !busy && !s.pending ? std::function<void()>([this] { m_model.startTest(); })
                                                    : std::function<void()>());
    m_stop->setVisible(s.recording);
    // Cancel stays longer than Stop: it also covers launching and transcribing, when there is no
    // recording left or yet to stop.
    m_cancel->setVisible(busy);
    m_volume->setVisible(s.recording);
    // The level is multiplied by 8 to make quiet input visible. A level of 0.05 fills 0.4 of the
    // bar, and from 0.125 upwards it is full because setFraction() limits the value.
    m_volume->setFraction(s.level * 8);
    m_result->setVisible(!s.text.isEmpty());
    setTextKeepingSelection(m_text, s.text);
    setTextKeepingSelection(m_raw, s.raw);
    m_raw->setVisible(m_showRaw);
    m_rawToggle->setIcon(m_showRaw ? kHideRaw : kShowRaw);
    m_pendingButtons->setVisible(s.pending);

    // Saving is tracked by the pane itself, so a refresh in the middle of a save must repeat the
    // flag to keep the button busy.
    m_save->setBusy(m_saving);
}

// Lets plain click handlers start a coroutine without awaiting it. The task is moved into the
// guard together with a context such as "voice settings: enable", and nothing here waits for its
// end.
void VoicePane::run(QCoro::Task<void> task, const char* what) {
    (void)platform::guarded(std::move(task), QStringLiteral("voice settings: ") + QLatin1String(what));
}

void VoicePane::chooseDevice(int index) {
    // An index of -1 means no entry and has no item data. Reading it would give 0, which would
    // pass for a real device id.
    if (index < 0) return;
    const qint64 value = m_devices->itemData(index).value<qint64>();
    run(m_model.setDevice(value == kDefaultDevice ? std::nullopt : std::optional<qint64>(value)), "microphone");
}

QCoro::Task<void> VoicePane::saveWords() {
    // A second call during a save ends here at once, so two writes from this pane cannot overlap.
    if (m_saving) co_return;
    auto parsed = VoiceWords::parse(m_spellings->toPlainText(), m_rules->toPlainText());
    // The parser answers either the words or a sentence saying why it refused them. A refusal is
    // shown as it is, before the busy flag is set, and nothing is written.
    if (const QString* refusal = std::get_if<QString>(&parsed)) {
        setStatus(*refusal);
        co_return;
    }
    // The pane can be destroyed while the coroutine is suspended in the save. This pointer lives
    // in the coroutine's own frame and turns null in that case, so it has to be checked before any
    // member is used again.
    const QPointer<VoicePane> self(this);
    m_saving = true;
    m_save->setBusy(true);
    bool written = true;
    try {
        VoiceWords words = std::get<VoiceWords>(std::move(parsed));
        co_await m_model.saveWords(std::move(words));
    } catch (...) {
        // Any exception becomes a flag here, so both outcomes share the code below that clears the
        // busy state. Without the catch a failed write would leave m_saving set and block every
        // later save.
        written = false;
    }
    if (!self) co_return; // the pane closed meanwhile: nothing to tell
    m_saving = false;
    m_save->setBusy(false);
    setStatus(written ? QStringLiteral("Saved on this device. Applies to new recordings.")
                      : QStringLiteral("Could not save settings. Try again."));
}

// An empty text hides the label, so it takes no room until there is something to say.
void VoicePane::setStatus(const QString& text) {
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
}

QString VoicePane::status() const { return m_status->text(); }

// This is the fraction on display, after the amplification and the limit, and not the level the
// model reported.
double VoicePane::volume() const { return m_volume->fraction(); }

} // namespace tesra::ui::settings
