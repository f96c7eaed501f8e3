#include "ui/settings/voice_pane.h"

#include "platform/log/error_guard.h"
#include "platform/voice/voice_key_names.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/dialog_parts.h"
#include "ui/dialogs/shared/field_box.h"
#include "ui/dialogs/shared/growing_text_edit.h"
#include "ui/onboarding/screen_parts.h"
#include "ui/settings/settings_blocks.h"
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

namespace {

constexpr widgets::Glyph kMic = 0xE118;     // mic
constexpr widgets::Glyph kCopy = 0xE09E;    // copy
constexpr widgets::Glyph kShowRaw = 0xE06D; // chevron-down
constexpr widgets::Glyph kHideRaw = 0xE070; // chevron-up
constexpr int kDefaultDevice = -1;          // the drop-down's value for the system default
constexpr int kDeviceWidth = 240;           // the drop-down; its arrow takes about 44 of it

QWidget* rowContent(QWidget* parent, QVBoxLayout** column) {
    auto* content = new QWidget(parent);
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(8);
    return content;
}

QHBoxLayout* buttonRow(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    column->addLayout(row);
    return row;
}

// A box of buttons laid out in a row, hidden and shown as one.
QWidget* buttonBox(QWidget* parent, QHBoxLayout** row) {
    auto* box = new QWidget(parent);
    *row = new QHBoxLayout(box);
    (*row)->setContentsMargins(0, 0, 0, 0);
    (*row)->setSpacing(8);
    return box;
}

// A multi-line field in the input box of the design system: `minLines` to `maxLines` lines show.
dialogs::GrowingTextEdit* wordsField(const QString& name, const QString& hint, QWidget* parent, QVBoxLayout* column) {
    auto* box = new dialogs::FieldBox({.radius = 10}, parent);
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(10, 6, 6, 6);
    const QFont font = TesraTheme::mono(12).font();
    auto* field = new dialogs::GrowingTextEdit(0, 8, box);
    field->setFont(font);
    field->setLimits(int(3 * QFontMetrics(font).lineSpacing() + 2 * field->document()->documentMargin()), 8);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setTabChangesFocus(true);
    dialogs::makeBare(field);
    // The scroll bar only once the text outgrows the box: at exactly the lines shown the plain text edit
    // still offers a few pixels of scrolling.
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, field,
                     [field](const QSizeF& size) {
                         field->setVerticalScrollBarPolicy(size.height() > 8 ? Qt::ScrollBarAsNeeded
                                                                             : Qt::ScrollBarAlwaysOff);
                     });
    inside->addWidget(field);
    dialogs::focusOnPress(box, field);
    column->addWidget(box);
    return field;
}

// Selectable text of a result; it grows with its lines (a dictation is at most a few minutes of speech).
dialogs::GrowingTextEdit* resultText(const QString& name, const QFont& font, QWidget* parent) {
    auto* text = new dialogs::GrowingTextEdit(0, 40, parent);
    text->setObjectName(name);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setFont(font);
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFrameShape(QFrame::NoFrame);
    dialogs::makeBare(text);
    return text;
}

void setTextKeepingSelection(QPlainTextEdit* edit, const QString& text) {
    if (edit->toPlainText() != text) edit->setPlainText(text);
}

} // namespace

// A thin bar showing a fraction: the model download, the microphone's level.
class LevelBar final : public QWidget {
public:
    LevelBar(const QString& label, QWidget* parent) : QWidget(parent) {
        setAccessibleName(label);
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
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
            filled.setWidth(std::max(4.0, filled.width() * m_fraction));
            widgets::paintRoundedBox(p, filled, 2, c.accent);
        }
    }

private:
    double m_fraction = 0;
};

QString VoicePane::limitText(int seconds) {
    if (seconds == 60) return QStringLiteral("1 minute");
    if (seconds % 60 == 0) return QStringLiteral("%1 minutes").arg(seconds / 60);
    return QStringLiteral("%1 seconds").arg(seconds);
}

VoicePane::VoicePane(Args args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)), m_model(*m_args.model), m_state(m_model.state()) {
    setObjectName(QStringLiteral("voicePane"));
    build();
    m_model.watch(this, [this] {
        if (isVisible()) refresh();
    });
    refresh();
}

VoicePane::~VoicePane() = default;

void VoicePane::build() {
    const QString key = platform::pushToTalkKeyName(m_args.os);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 22, 28, 28);
    column->setSpacing(0);

    auto* title = textLabel(
        QStringLiteral("Voice"), [](const TesraColors& c) { return TesraTheme::headline(c.text, 22); }, this,
        QStringLiteral("paneTitle"));
    title->setContentsMargins(0, 0, 0, 8);
    column->addWidget(title);
    column->addWidget(textLabel(QStringLiteral("Speak into a text field and keep a copy in Tesra. Voice notes go "
                                               "straight to your vault. English, processed on this computer. Audio "
                                               "is never saved."),
                                captionStyle(), this));
    column->addSpacing(6);

    m_enable = new SettingsToggleRow(
        {.label = QStringLiteral("Enable Voice"),
         .value = m_state.enabled,
         .sub = QStringLiteral("Off until you turn it on. Downloads 716 MB of models once during first setup.")},
        this);
    m_enable->setObjectName(QStringLiteral("voiceEnable"));
    column->addWidget(m_enable);

    // Status, with the setup download and the ways out of a failed setup.
    QVBoxLayout* statusColumn = nullptr;
    QWidget* status = rowContent(this, &statusColumn);
    m_message = textLabel({}, labelStyle(), status, QStringLiteral("voiceMessage"));
    statusColumn->addWidget(m_message);
    m_download = new LevelBar(QStringLiteral("Voice setup download"), status);
    m_download->setObjectName(QStringLiteral("voiceDownload"));
    statusColumn->addWidget(m_download);
    QHBoxLayout* setupRow = nullptr;
    m_setupButtons = buttonBox(status, &setupRow);
    auto* retry = settingsButton(
        QStringLiteral("Retry setup"), SettingsGlyphs::refresh, [this] { run(m_model.retrySetup(), "retry"); }, false,
        false, m_setupButtons);
    retry->setObjectName(QStringLiteral("voiceRetry"));
    setupRow->addWidget(retry);
    m_micSettings = settingsButton(
        QStringLiteral("Open Microphone settings"), kMic,
        [this] { run(m_model.openMicrophoneSettings(), "microphone settings"); }, false, false, m_setupButtons);
    m_micSettings->setObjectName(QStringLiteral("voiceMicSettings"));
    setupRow->addWidget(m_micSettings);
    setupRow->addStretch(1);
    statusColumn->addWidget(m_setupButtons);
    column->addWidget(new widgets::SettingsRow(status, false, this));

    m_shortcuts =
        new SettingsToggleRow({.label = key + QStringLiteral(" shortcuts"),
                               .value = m_state.shortcuts,
                               .sub = QStringLiteral("You can also start and stop Voice from the tray menu.")},
                              this);
    m_shortcuts->setObjectName(QStringLiteral("voiceShortcuts"));
    column->addWidget(m_shortcuts);

    QVBoxLayout* notesColumn = nullptr;
    QWidget* notes = rowContent(this, &notesColumn);
    notesColumn->addWidget(textLabel(
        QStringLiteral("Hold %1 to dictate. Release to finish. Double-tap to keep recording, then tap once to finish. "
                       "Hold %2 first to save a voice note instead. Escape cancels.")
            .arg(key, platform::voiceNoteKeyName(m_args.os)),
        captionStyle(), notes, QStringLiteral("voiceHowTo")));
    m_limitNote = textLabel({}, captionStyle(), notes, QStringLiteral("voiceLimitNote"));
    notesColumn->addWidget(m_limitNote);
    column->addWidget(new widgets::SettingsRow(notes, false, this));

    m_punctuation = new SettingsToggleRow(
        {.label = QStringLiteral("Punctuation and capitalization"), .value = m_state.punctuation}, this);
    m_punctuation->setObjectName(QStringLiteral("voicePunctuation"));
    m_punctuation->setOnChanged([this](bool on) { run(m_model.setPunctuation(on), "punctuation"); });
    column->addWidget(m_punctuation);

    PlainRow device = plainRow(QStringLiteral("Microphone"), std::nullopt, false, this);
    m_deviceRow = device.row;
    m_deviceRow->setObjectName(QStringLiteral("voiceDeviceRow"));
    m_devices = new QComboBox(device.row);
    m_devices->setObjectName(QStringLiteral("voiceDevices"));
    m_devices->setFixedWidth(kDeviceWidth);
    m_devices->setFont(TesraTheme::sans(12.5).font());
    connect(m_devices, &QComboBox::activated, this, &VoicePane::chooseDevice);
    device.right->addWidget(m_devices);
    column->addWidget(device.row);

    // The test dictation and the last result.
    QVBoxLayout* testColumn = nullptr;
    QWidget* test = rowContent(this, &testColumn);
    QHBoxLayout* testButtons = buttonRow(testColumn);
    m_test = settingsButton(QStringLiteral("Test microphone and transcription"), kMic, {}, false, false, test);
    m_test->setObjectName(QStringLiteral("voiceTest"));
    testButtons->addWidget(m_test);
    m_stop = settingsButton(
        QStringLiteral("Stop"), std::nullopt, [this] { m_model.stop(); }, false, false, test);
    m_stop->setObjectName(QStringLiteral("voiceStop"));
    testButtons->addWidget(m_stop);
    m_cancel = settingsButton(
        QStringLiteral("Cancel"), std::nullopt, [this] { m_model.cancel(); }, false, false, test);
    m_cancel->setObjectName(QStringLiteral("voiceCancel"));
    testButtons->addWidget(m_cancel);
    testButtons->addStretch(1);
    m_volume = new LevelBar(QStringLiteral("Microphone volume"), test);
    m_volume->setObjectName(QStringLiteral("voiceVolume"));
    testColumn->addWidget(m_volume);

    m_result = new QWidget(test);
    auto* resultColumn = new QVBoxLayout(m_result);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(6);
    m_text = resultText(QStringLiteral("voiceText"), TesraTheme::sans(13).font(), m_result);
    resultColumn->addWidget(m_text);
    auto* resultButtons = buttonRow(resultColumn);
    auto* copy = settingsButton(
        QStringLiteral("Copy result"), kCopy,
        [this] {
            if (m_args.copyText) m_args.copyText(m_state.text);
        },
        false, false, m_result);
    copy->setObjectName(QStringLiteral("voiceCopy"));
    resultButtons->addWidget(copy);
    m_rawToggle = settingsButton(
        QStringLiteral("Raw transcript"), kShowRaw,
        [this] {
            m_showRaw = !m_showRaw;
            refresh();
        },
        false, false, m_result);
    m_rawToggle->setObjectName(QStringLiteral("voiceRawToggle"));
    resultButtons->addWidget(m_rawToggle);
    resultButtons->addStretch(1);
    m_raw = resultText(QStringLiteral("voiceRaw"), TesraTheme::mono(11.5).font(), m_result);
    resultColumn->addWidget(m_raw);
    testColumn->addWidget(m_result);

    QHBoxLayout* pendingRow = nullptr;
    m_pendingButtons = buttonBox(test, &pendingRow);
    auto* retrySave = settingsButton(
        QStringLiteral("Retry save"), std::nullopt, [this] { run(m_model.retrySave(), "retry save"); }, true, false,
        m_pendingButtons);
    retrySave->setObjectName(QStringLiteral("voiceRetrySave"));
    pendingRow->addWidget(retrySave);
    auto* discard = settingsButton(
        QStringLiteral("Discard unsaved result"), std::nullopt, [this] { run(m_model.discardPending(), "discard"); },
        false, true, m_pendingButtons);
    discard->setObjectName(QStringLiteral("voiceDiscard"));
    pendingRow->addWidget(discard);
    pendingRow->addStretch(1);
    testColumn->addWidget(m_pendingButtons);
    column->addWidget(new widgets::SettingsRow(test, true, this));

    // The words, taken from the model once.
    const VoiceWords words = m_model.words();
    column->addWidget(sectionLabel(QStringLiteral("Preferred spelling"), this));
    column->addWidget(textLabel(QStringLiteral("One word or phrase per line, for example Claude or Tesra. This fixes "
                                               "spelling and capitalization after recognition. It does not boost what "
                                               "the speech model hears."),
                                captionStyle(), this));
    column->addSpacing(8);
    m_spellings =
        wordsField(QStringLiteral("voiceSpellings"), QStringLiteral("Claude\nTesra\nPostgreSQL"), this, column);
    m_spellings->setPlainText(words.spellingsText());

    column->addWidget(sectionLabel(QStringLiteral("Word corrections"), this));
    column->addWidget(textLabel(QStringLiteral("Explicit replacements, one per line: cloud code => Claude Code. Whole "
                                               "phrases only. Rules never cascade. To limit a rule to an app, add | "
                                               "chrome. Voice notes use global rules."),
                                captionStyle(), this));
    column->addSpacing(8);
    m_rules = wordsField(QStringLiteral("voiceRules"), QStringLiteral("cloud code => Claude Code"), this, column);
    m_rules->setPlainText(words.rulesText());

    column->addSpacing(12);
    m_save = new ActionButton(
        QStringLiteral("Save words and corrections"), widgets::GhostStyle::filled, 30,
        [this] { (void)platform::guarded(saveWords(), QStringLiteral("voice words")); }, this);
    m_save->setObjectName(QStringLiteral("voiceSave"));
    column->addWidget(m_save, 0, Qt::AlignLeft);
    m_status = textLabel({}, monoStyle(11.5, &TesraColors::textSecondary), this, QStringLiteral("voiceStatus"));
    m_status->setContentsMargins(0, 8, 0, 0);
    column->addWidget(m_status);
    column->addSpacing(14);
    column->addWidget(textLabel(QStringLiteral("Words and corrections stay on this device. Saved dictations follow "
                                               "normal history retention. Promote one to keep it, or use Voice note."),
                                captionStyle(), this));
    column->addStretch(1);
    setStatus({});
}

void VoicePane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void VoicePane::refresh() {
    m_state = m_model.state();
    const VoicePaneState& s = m_state;
    const bool busy = s.busy();

    m_enable->setValue(s.enabled);
    m_enable->setOnChanged(s.pending ? std::function<void(bool)>()
                                     : [this](bool on) { run(m_model.setEnabled(on), "enable"); });

    m_message->setText(s.message);
    m_download->setVisible(s.enabled && !s.ready && s.downloadProgress > 0 && s.downloadProgress < 1);
    m_download->setFraction(s.downloadProgress);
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
    const bool sameDevices =
        std::equal(s.devices.cbegin(), s.devices.cend(), m_listedDevices.cbegin(), m_listedDevices.cend(),
                   [](const VoiceDevice& a, const VoiceDevice& b) { return a.id == b.id && a.name == b.name; });
    if (!sameDevices) {
        m_listedDevices = s.devices;
        m_devices->clear();
        // Long names end in an ellipsis, the whole name in the entry's tooltip.
        const QFontMetrics metrics(m_devices->font());
        for (const VoiceDevice& device : s.devices) {
            m_devices->addItem(metrics.elidedText(device.name, Qt::ElideRight, kDeviceWidth - 44),
                               QVariant::fromValue<qint64>(device.id.value_or(kDefaultDevice)));
            m_devices->setItemData(m_devices->count() - 1, device.name, Qt::ToolTipRole);
        }
    }
    m_devices->setCurrentIndex(m_devices->findData(QVariant::fromValue<qint64>(s.device.value_or(kDefaultDevice))));
    m_devices->setEnabled(!busy);

    m_test->setOnTap(s.ready && !busy && !s.pending ? std::function<void()>([this] { m_model.startTest(); })
                                                    : std::function<void()>());
    m_stop->setVisible(s.recording);
    m_cancel->setVisible(busy);
    m_volume->setVisible(s.recording);
    m_volume->setFraction(s.level * 8);
    m_result->setVisible(!s.text.isEmpty());
    setTextKeepingSelection(m_text, s.text);
    setTextKeepingSelection(m_raw, s.raw);
    m_raw->setVisible(m_showRaw);
    m_rawToggle->setIcon(m_showRaw ? kHideRaw : kShowRaw);
    m_pendingButtons->setVisible(s.pending);

    m_save->setBusy(m_saving);
}

void VoicePane::run(QCoro::Task<void> task, const char* what) {
    (void)platform::guarded(std::move(task), QStringLiteral("voice settings: ") + QLatin1String(what));
}

void VoicePane::chooseDevice(int index) {
    if (index < 0) return;
    const qint64 value = m_devices->itemData(index).value<qint64>();
    run(m_model.setDevice(value == kDefaultDevice ? std::nullopt : std::optional<qint64>(value)), "microphone");
}

QCoro::Task<void> VoicePane::saveWords() {
    if (m_saving) co_return;
    auto parsed = VoiceWords::parse(m_spellings->toPlainText(), m_rules->toPlainText());
    if (const QString* refusal = std::get_if<QString>(&parsed)) {
        setStatus(*refusal);
        co_return;
    }
    const QPointer<VoicePane> self(this);
    m_saving = true;
    m_save->setBusy(true);
    bool written = true;
    try {
        VoiceWords words = std::get<VoiceWords>(std::move(parsed));
        co_await m_model.saveWords(std::move(words));
    } catch (...) {
        written = false;
    }
    if (!self) co_return; // the pane closed meanwhile: nothing to tell
    m_saving = false;
    m_save->setBusy(false);
    setStatus(written ? QStringLiteral("Saved on this device. Applies to new recordings.")
                      : QStringLiteral("Could not save settings. Try again."));
}

void VoicePane::setStatus(const QString& text) {
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
}

QString VoicePane::status() const { return m_status->text(); }

double VoicePane::volume() const { return m_volume->fraction(); }

} // namespace tesra::ui::settings
