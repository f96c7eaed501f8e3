/*
 * Supervises a speech worker process and passes messages between it and the host's voice channel.
 * Worker lines arrive as JSON in workerEvent() and host gestures as maps in gesture(); a take
 * begins with a candidate gesture, is started and stopped by operations sent to the worker, and
 * ends in accept(), which stores the text and then asks the host to insert it. m_generation ties a
 * launch to its process, so raising it makes older events and suspended launches drop out, and
 * m_takeId does the same for one recording. Other work can run at a co_await, so state is set
 * before suspending and tested again after it where it may have changed.
 */
#include "app/voice/voice_controller.h"

#include "app/voice/voice_model_set.h"
#include "app/voice/voice_pane_bridge.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/local_desk_repo.h"
#include "platform/channel/channel_call.h"
#include "platform/host_os.h"
#include "platform/log/error_guard.h"
#include "platform/voice/voice_key_names.h"
#include "util/files/atomic_write.h"
#include "util/time/clock.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace tesra::app {

using namespace std::chrono_literals;

namespace {

const QString kFile = QStringLiteral("voice.json");
const QString kReady = QStringLiteral("Ready");
const QString kShortcutUnavailable = QStringLiteral("Voice is ready. Keyboard shortcut unavailable.");
const QString kVoiceFailed = QStringLiteral("Voice failed. Retry in settings.");
// What a missing or unreadable "insert" answer counts as.
const QString kBlocked = QStringLiteral("blocked");
const QString kCanceling = QStringLiteral("Canceling");
const QString kTranscribing = QStringLiteral("Transcribing");
const QString kMissing = QStringLiteral("Voice worker is missing. Install a build that includes Voice.");
const QString kCouldNotSave = QStringLiteral("Could not save. Retry or copy the text in Voice settings.");
// With the pause below, 20 asks have 19 gaps of 25 ms, so at most 475 ms are spent waiting,
// besides the time the calls take.
constexpr int kMaxInsertAsks = 20;
constexpr auto kInsertRetryEvery = 25ms;
constexpr auto kShutdownGrace = 2s;

// Ends a worker that no longer belongs to any generation: the shutdown line, then a kill after the grace.
// Touches nothing of the controller, so it may outlive it.
QCoro::Task<void> shutDown(std::unique_ptr<QProcess> process) {
    if (!process) co_return;
    // Must come before the waits below, which make their own connections to the process. From here
    // on its exit no longer reaches the controller.
    QObject::disconnect(process.get(), nullptr, nullptr, nullptr);
    if (process->state() == QProcess::Running) {
        process->write("{\"op\":\"shutdown\"}\n");
        process->closeWriteChannel();
    }
    // A process still starting gets no shutdown line but is waited for too. At worst this takes
    // two graces, 4 s. The coroutine owns the process, which is destroyed when it ends.
    if (process->state() != QProcess::NotRunning) {
        const bool exited = co_await qCoro(*process).waitForFinished(kShutdownGrace);
        if (!exited) {
            process->kill();
            co_await qCoro(*process).waitForFinished(kShutdownGrace);
        }
    }
}

// A one-key map argument, built outside the coroutines (GCC 12 miscompiles string-literal initialiser lists
// held across a suspension).
QVariantMap entry(const char* key, QVariant value) { return {{QString::fromLatin1(key), std::move(value)}}; }

// Gives an id in the form m_takeId has: a string stays as it is, a number 7 becomes "7", and null
// gives none.
std::optional<QString> idOf(const json::Object& event) {
    const json::Value id = event.value("id");
    if (id.isNull()) return std::nullopt;
    return id.isString() ? id.toString() : json::write(id);
}

} // namespace

VoiceController::VoiceController(repo::LocalDeskRepo& repo, platform::HostChannels& host, const Clock& clock,
                                 QObject* parent)
    : VoiceControl(parent), m_repo(repo), m_host(host), m_clock(clock) {}

VoiceController::~VoiceController() {
    if (!m_disposed) dispose();
}

QString VoiceController::workerPath() {
    // The environment is read at each call, so the override applies to launch(), bundled() and
    // measureDownload() alike.
    const QString fromEnvironment = qEnvironmentVariable("TESRA_VOICE_WORKER");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/voice/tesra-voice");
}

bool VoiceController::bundled() { return QFileInfo(workerPath()).isFile(); }

bool VoiceController::present() const { return bundled(); }

void VoiceController::measureDownload() {
    m_downloadBytes = modelBytesToDownload(QFileInfo(workerPath()).absolutePath(),
                                           m_repo.dataDirPath() + QStringLiteral("/voice-models"));
}

std::unique_ptr<ui::settings::VoicePaneModel> VoiceController::paneModel() {
    return std::make_unique<VoicePaneBridge>(*this);
}

VoiceMenuState VoiceController::state() const {
    return {.ready = m_ready,
            .recording = m_recording,
            .processing = m_processing,
            .launching = m_launching,
            .pendingResult = m_pendingResult.has_value()};
}

// setEnabled() and declineOffer() both set prefs.offered, so any answer ends the offer, and
// turning Voice off later does not bring it back.
bool VoiceController::offerPending() const { return !prefs.enabled && !prefs.offered && !m_disposed && bundled(); }

void VoiceController::detach(QCoro::Task<void> task) {
    (void)platform::guarded(std::move(task), QStringLiteral("voice"));
}

// The parameters are taken by value so that they live in the coroutine's frame until the host has
// answered.
QCoro::Task<std::optional<QVariant>> VoiceController::call(QString method, QVariant arguments) {
    co_return co_await platform::tryInvoke(m_host, QString::fromLatin1(kChannel), std::move(method),
                                           std::move(arguments));
}

// ---- Supervision ----

QCoro::Task<void> VoiceController::initialize() {
    // Defaults for a first run: readPreferences() leaves prefs alone when the file cannot be
    // opened.
    prefs.enabled = false;
    prefs.key = voiceKey({}).id;
    m_repoChanges = connect(&m_repo, &repo::TesraRepo::changed, this, [this] { syncBlocklist(); });
    // The connection reports only later changes, so the present list is sent once by hand.
    syncBlocklist();
    measureDownload();
    co_await readPreferences();
    // Installed after the preferences are read, so no gesture is handled with the defaults, and
    // before launch(), so the handler is there once the worker is ready.
    m_host.setAppHandler(QString::fromLatin1(kChannel), [this](const QString& method, const QVariant& arguments) {
        // Only gesture events in a map reach the controller; the host gets no answer.
        if (method == u"event" && arguments.typeId() == QMetaType::QVariantMap) detach(gesture(arguments.toMap()));
    });
    if (prefs.enabled) co_await launch();
    changed();
}

void VoiceController::dispose() {
    // Raised first, so worker events still queued and a launch still suspended find themselves out
    // of date.
    ++m_generation;
    clearTake();
    m_launching = m_processing = m_recording = m_ready = false;
    // The controller may be destroyed right after this, so the process moves into a task that does
    // not use it.
    detach(shutDown(std::move(m_process)));
    disconnect(m_repoChanges);
    m_disposed = true;
    m_repo.setVoiceBusy(false);
    m_host.removeAppHandler(QString::fromLatin1(kChannel));
}

QCoro::Task<void> VoiceController::setEnabled(bool value) {
    prefs.offered = true;
    // Asking for the current state is a no-op only while Voice is ready or launching. Enabling it
    // again after a failure therefore launches again.
    if (value == prefs.enabled && (m_ready || m_launching)) co_return;
    prefs.enabled = value;
    if (value) {
        co_await platform::guarded(savePreferences(), QStringLiteral("voice preferences"));
        co_await launch();
    } else {
        // Stopping comes before the save: with m_ready false, savePreferences() sends no "enable"
        // call that could switch the shortcut back on.
        co_await stopWorkerProcess();
        m_message = QStringLiteral("Voice is off");
        co_await platform::guarded(savePreferences(), QStringLiteral("voice preferences"));
    }
    changed();
}

void VoiceController::acceptOffer() { detach(setEnabled(true)); }

void VoiceController::declineOffer() {
    prefs.offered = true;
    detach(savePreferences());
}

QCoro::Task<void> VoiceController::retry() {
    // This also clears m_launching, without which launch() would return at once when an earlier
    // launch hangs.
    co_await stopWorkerProcess();
    if (prefs.enabled) co_await launch();
}

QCoro::Task<void> VoiceController::launch() {
    if (m_launching || m_disposed || !prefs.enabled) co_return;
    // Set before the first suspension, so a second launch() returns while this one waits. On
    // success it stays set until the worker's "ready" event.
    m_launching = true;
    m_helloOk = false;
    // Compared after the waits and in the process's handlers. If this launch is number 4 and a
    // stop raises the counter to 5, the launch gives up and the output of process 4 is ignored.
    const int generation = ++m_generation;
    m_message = QStringLiteral("Preparing Voice");
    changed();

    const auto fail = [this](const QString& sentence) {
        m_launching = false;
        m_message = sentence;
        changed();
    };
    const QString path = workerPath();
    if (!QFileInfo(path).isFile()) co_return fail(kMissing);
    const bool allowed = co_await microphoneAllowed();
    if (!allowed) {
        m_launching = false;
        if (generation != m_generation) co_return;
        m_message = QStringLiteral("Microphone access is off for Tesra. Allow it in System Settings, then retry.");
        changed();
        co_return;
    }
    if (m_disposed || generation != m_generation) co_return;

    auto process = std::make_unique<QProcess>();
    process->setProgram(path);
    process->setArguments({QStringLiteral("--models"), m_repo.dataDirPath() + QStringLiteral("/voice-models")});
    // Nothing of the worker's diagnostics is shown; sending them nowhere means the worker never blocks on a
    // full error pipe.
    process->setStandardErrorFile(QProcess::nullDevice());
    // The unique_ptr stays local until the start has succeeded, and the handlers and the wait use
    // this plain pointer meanwhile.
    QProcess* raw = process.get();
    // A fresh reader, so half a line left by an earlier worker is not joined to this one's first
    // line.
    m_reader = LineReader(kMaxLine);
    connect(raw, &QProcess::readyReadStandardOutput, this, [this, raw, generation] {
        if (generation != m_generation) return;
        // A read may end in the middle of a line; the reader keeps that part for the next one.
        // Lines that are not a JSON object are skipped.
        for (const QString& line : m_reader.feed(raw->readAllStandardOutput())) {
            std::optional<json::Value> event = json::tryParse(line);
            if (event && event->isObject()) detach(workerEvent(event->toObject(), generation));
        }
    });
    connect(raw, &QProcess::finished, this, [this, generation] { detach(workerExited(generation)); });
    const bool started = co_await qCoro(*raw).start();
    if (!started) {
        if (generation == m_generation) fail(QStringLiteral("Could not start Voice. Retry in settings."));
        co_return;
    }
    // A stop during the start found m_process still empty and could not end this worker, so it is
    // ended here.
    if (m_disposed || generation != m_generation) {
        detach(shutDown(std::move(process)));
        co_return;
    }
    m_process = std::move(process);
}

QCoro::Task<bool> VoiceController::microphoneAllowed() {
    const std::optional<QVariant> answer = co_await call(QStringLiteral("microphone"));
    // A host that cannot tell lets the launch go on; the worker reports a microphone it cannot open.
    QString status = answer ? platform::answerText(*answer).value_or(QString()) : QString();
    // The user is asked only when no decision exists yet. If that request gets no answer, the
    // status stays "undetermined", which counts as allowed below.
    if (answer && status == u"undetermined") {
        const std::optional<QVariant> granted = co_await call(QStringLiteral("requestMicrophone"));
        if (granted) status = QString::fromLatin1(platform::answerBool(granted) == true ? "authorized" : "denied");
    }
    m_micDenied = status == u"denied" || status == u"restricted";
    co_return !m_micDenied;
}

QCoro::Task<void> VoiceController::workerEvent(json::Object event, int generation) {
    // Events are handled as detached tasks, so one may belong to a worker that has been replaced
    // or stopped since.
    if (m_disposed || generation != m_generation) co_return;
    const QString name = event.value("event").stringOr();
    if (name == u"hello") {
        const json::Value protocol = event.value("protocol");
        // Only protocol 1 with the "cpu" backend is accepted. Without this flag a later "ready" is
        // ignored, so Voice cannot become usable on a worker that did not introduce itself.
        if (protocol.isNumber() && protocol.toDouble() == 1 && event.value("backend") == json::Value("cpu")) {
            m_helloOk = true;
        } else {
            co_await stopWorkerProcess();
            m_message = QStringLiteral("Voice worker version is incompatible. Reinstall this build.");
        }
    } else if (name == u"download") {
        const double total = event.value("total").doubleOr(0);
        // A total of 0 or none gives 0 instead of a division by zero. 50 of 200 gives 0.25, shown
        // as 25%.
        m_downloadProgress = total > 0 ? event.value("received").doubleOr(0) / total : 0;
        m_message = QStringLiteral("Downloading Voice models: %1%").arg(std::lround(m_downloadProgress * 100));
    } else if (name == u"loading") {
        m_message = QStringLiteral("Loading Voice models");
    } else if (name == u"ready") {
        if (!m_helloOk || !prefs.enabled) co_return;
        m_ready = true;
        m_launching = false;
        const json::Value max = event.value("max_seconds");
        m_maxSeconds =
            max.isNumber() ? int(std::lround(max.toDouble())) : ui::settings::VoicePaneState::kRecordingLimitSeconds;
        // The models are in place now, whether shipped or fetched.
        measureDownload();
        m_devices = event.value("devices").isArray() ? event.value("devices").toArray() : json::Array{};
        // Needs the list just stored: a device's id may have changed since it was saved, so it is
        // looked up before the first take uses it.
        resolveDevice();
        const QStringList blocklist(m_repo.prefs().captureBlocklist.begin(), m_repo.prefs().captureBlocklist.end());
        // Sent before "enable", so the host knows the blocked apps when the shortcut begins to
        // work.
        co_await call(QStringLiteral("blocklist"), blocklist);
        const std::optional<QVariant> enabled = co_await call(QStringLiteral("enable"), prefs.shortcuts);
        // The host's answer matters only when shortcuts are wanted. With them off, Voice counts as
        // ready whatever it says.
        const bool shortcutOn = !prefs.shortcuts || platform::answerBool(enabled) == true;
        m_message = shortcutOn ? kReady : kShortcutUnavailable;
    } else if (name == u"idle") {
        m_processing = false;
        if (m_message == kCanceling) m_message = kReady;
        // The host's gesture is completed only when nothing is left to wait for: no take, no
        // unsaved result, and no cancel that asked to keep the gesture.
        if (!m_takeId && !m_pendingResult && !m_preserveGesture) co_await call(QStringLiteral("complete"));
    } else if (name == u"error") {
        const std::optional<QString> id = idOf(event);
        // An error with an id concerns one take and is dropped when that take is no longer
        // current. One without an id concerns the whole worker, so Voice stops being ready below.
        if (id && id != m_takeId) co_return;
        const json::Value sentence = event.value("message");
        const QString message = sentence.isString() ? sentence.toString() : kVoiceFailed;
        if (!id) m_ready = m_launching = false;
        co_await finish(message);
    } else if (name == u"audio_started" || name == u"level" || name == u"processing" || name == u"result") {
        // Results of a canceled take can still arrive. If take A was canceled and B has begun,
        // events carrying A's id end here.
        if (!m_takeId || idOf(event) != m_takeId) co_return;
        if (name == u"audio_started") {
            m_audioStarted = true;
            // The overlay needs both a held gesture and running audio, which can come in either
            // order. gesture() shows it when the audio was first.
            if (m_gestureActive) co_await recordingOverlay();
        } else if (name == u"level") {
            m_seconds = event.value("seconds").doubleOr(0);
            m_level = event.value("level").doubleOr(0);
            if (m_gestureActive && m_audioStarted && m_recording && !m_processing) {
                co_await call(QStringLiteral("level"), m_level);
                // In the last 10 s each level event redraws the overlay to move the countdown:
                // with a limit of 60 s, from second 50 on.
                if (m_seconds >= m_maxSeconds - 10) co_await recordingOverlay();
            }
        } else if (name == u"processing") {
            m_recording = false;
            m_processing = true;
            m_message = kTranscribing;
            co_await call(QStringLiteral("processing"));
            co_await overlay(QStringLiteral("processing"));
        } else {
            co_await overlay(QStringLiteral("hidden"));
            co_await accept(std::move(event), false);
        }
    }
    changed();
}

QCoro::Task<void> VoiceController::workerExited(int generation) {
    if (m_disposed || generation != m_generation) co_return;
    // This can run inside the process's own finished signal, so deleting it now would destroy the
    // sender during its emission. deleteLater() waits for the event loop.
    if (m_process) m_process.release()->deleteLater();
    m_launching = m_processing = m_recording = m_ready = false;
    clearTake();
    co_await call(QStringLiteral("enable"), false);
    co_await overlay(QStringLiteral("hidden"));
    m_message = QStringLiteral("Voice stopped. Retry in settings.");
    changed();
}

QCoro::Task<void> VoiceController::stopWorker() { co_await stopWorkerProcess(); }

QCoro::Task<void> VoiceController::stopWorkerProcess() {
    // Raised first, so the exit caused here is not taken for a crash by workerExited(), whose
    // message would replace the caller's.
    ++m_generation;
    clearTake();
    m_launching = m_processing = m_recording = m_ready = false;
    // Taken before the host calls, so a launch that starts while they run gets a fresh process slot.
    std::unique_ptr<QProcess> process = std::move(m_process);
    co_await call(QStringLiteral("enable"), false);
    co_await overlay(QStringLiteral("hidden"));
    // Awaited and not detached, so retry() launches a new worker only after the old one has exited
    // or the wait after its kill is over.
    co_await shutDown(std::move(process));
}

void VoiceController::changed() {
    // The repository's busy flag follows the recording and processing flags through this call, so
    // code that changes either must end in changed().
    m_repo.setVoiceBusy(m_recording || m_processing);
    if (!m_disposed) emit VoiceControl::changed();
}

void VoiceController::resolveDevice() {
    // A saved name wins over the id: if "USB Mic" was 3 and is now listed as 5, device becomes 5.
    // If it is not listed, device is unset but the name stays until the next save, so the
    // microphone can be found again when it returns.
    if (prefs.deviceName) {
        prefs.device.reset();
        for (const json::Value& device : m_devices) {
            if (device.value("name") == json::Value(*prefs.deviceName)) {
                const json::Value id = device.value("id");
                if (id.isInt()) prefs.device = id.toInt();
                break;
            }
        }
    } else if (prefs.device) {
        const bool listed = std::ranges::any_of(
            m_devices, [&](const json::Value& device) { return device.value("id") == json::Value(*prefs.device); });
        if (!listed) prefs.device.reset();
    }
}

// ---- Takes and gestures ----

void VoiceController::clearTake() {
    // m_recording and m_processing are left to the callers, because cancelTake() still needs to
    // know whether the worker is processing.
    m_takeId.reset();
    m_gestureActive = m_latched = m_audioStarted = false;
}

void VoiceController::send(const json::Object& operation) {
    // With no running worker the operation is dropped without notice. The worker reads one JSON
    // object per line, hence the line feed below.
    if (!m_process || m_process->state() != QProcess::Running) return;
    m_process->write(json::writeUtf8(operation) + '\n');
}

void VoiceController::syncBlocklist() {
    QStringList sorted(m_repo.prefs().captureBlocklist.begin(), m_repo.prefs().captureBlocklist.end());
    // Sorted so that order does not count: "b, a" and "a, b" both give the key "a|b", and the host
    // is called only for a real change.
    sorted.sort();
    const QString key = sorted.join(u'|');
    if (key == m_blocklistKey) return;
    m_blocklistKey = key;
    // The lambda takes its values as parameters because a coroutine copies those into its frame,
    // while captures would die with the lambda at the end of this statement.
    detach([](VoiceController* self, QStringList list) -> QCoro::Task<void> {
        co_await self->call(QStringLiteral("blocklist"), list);
    }(this, sorted));
}

void VoiceController::start(bool note) { detach(startTake(note, false)); }
void VoiceController::stop() { detach(stopTake()); }
void VoiceController::cancel() { detach(cancelTake(false)); }

QCoro::Task<void> VoiceController::startTake(bool note, bool practice) {
    // Only asks the host to begin. The take itself, with its id, is made in gesture() when the
    // host sends "candidate".
    if (!m_ready || m_recording || m_processing || m_launching || m_pendingResult) co_return;
    // Parked here until that candidate arrives, which takes the value and resets it, so it applies
    // to one take only.
    m_practiceNext = practice;
    const QStringList blocklist(m_repo.prefs().captureBlocklist.begin(), m_repo.prefs().captureBlocklist.end());
    co_await call(QStringLiteral("blocklist"), blocklist);
    // With shortcuts off the host is enabled just for this take; finish() switches it off again.
    if (!prefs.shortcuts) co_await call(QStringLiteral("enable"), true);
    const QString mode = QString::fromLatin1(note ? "voice_note" : "dictation");
    co_await call(QStringLiteral("start"), entry("mode", mode));
}

QCoro::Task<void> VoiceController::stopTake() {
    // The id stays set after a stop, because the result must still match it. m_processing makes a
    // second stop do nothing.
    if (!m_takeId || m_processing) co_return;
    m_recording = false;
    m_processing = true;
    m_message = kTranscribing;
    send(json::Object{{"op", "stop"}, {"id", *m_takeId}});
    co_await call(QStringLiteral("processing"));
    co_await overlay(QStringLiteral("processing"));
    changed();
}

QCoro::Task<void> VoiceController::cancelTake(bool preserveGesture) {
    m_preserveGesture = preserveGesture;
    // Must be sent before clearTake(), which forgets the id.
    send(json::Object{{"op", "cancel"}, {"id", m_takeId}});
    clearTake();
    m_recording = false;
    // m_processing is not cleared here: the worker is still busy, and new takes are refused until
    // its "idle" event turns "Canceling" into "Ready".
    m_message = m_processing ? kCanceling : kReady;
    if (!preserveGesture) co_await call(QStringLiteral("complete"));
    co_await overlay(QStringLiteral("hidden"));
    changed();
}

QCoro::Task<void> VoiceController::gesture(QVariantMap event) {
    if (m_disposed) co_return;
    const QString name = event.value(QStringLiteral("event")).toString();
    if (name == u"candidate") {
        m_preserveGesture = false;
        // A candidate is ignored while a take, a transcription or an unsaved result exists, so no
        // take can overwrite the state of another.
        if (!m_ready || m_processing || m_pendingResult || m_takeId) co_return;
        // This id links the worker's events to the take and later becomes the session_id of the
        // stored capture.
        m_takeId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_note = event.value(QStringLiteral("note")).typeId() == QMetaType::Bool &&
                 event.value(QStringLiteral("note")).toBool();
        m_sourceApp = event.value(QStringLiteral("app")).toString();
        m_practiceTake = std::exchange(m_practiceNext, false);
        m_capturedAt = m_clock.nowLocal();
        m_audioStarted = m_gestureActive = m_latched = false;
        // Set before any sound is recorded, so the take counts as busy at once. m_audioStarted
        // tells when the worker really records.
        m_recording = true;
        m_level = m_seconds = 0;
        send(json::Object{
            {"op", "start"},
            {"id", *m_takeId},
            {"device", prefs.device},
            {"settings", json::Object{{"punctuation", prefs.punctuation},
                                      {"vocabulary", prefs.vocabulary},
                                      {"corrections", prefs.corrections}}},
            // App-scoped correction rules never apply to voice notes.
            {"app", m_note ? QString() : m_sourceApp},
        });
    } else if (name == u"held" || name == u"latched") {
        if (!m_takeId) co_return;
        m_gestureActive = true;
        m_latched = name == u"latched";
        if (m_audioStarted) co_await recordingOverlay();
    } else if (name == u"stop") {
        co_await stopTake();
    } else if (name == u"cancel") {
        // When "waiting" is true the gesture is kept: cancelTake() then sends no "complete", and
        // the "idle" event holds it back too.
        co_await cancelTake(event.value(QStringLiteral("waiting")).toBool());
    } else if (name == u"blocked") {
        // The worker may already be recording this take: cancel it there too, or it keeps the microphone
        // open up to its limit and ignores the next start.
        if (m_takeId) send(json::Object{{"op", "cancel"}, {"id", *m_takeId}});
        co_await finish(QStringLiteral("Dictation is blocked for this app"));
    }
    changed();
}

QCoro::Task<void> VoiceController::overlay(QString phase) {
    if (m_disposed) co_return;
    co_await call(QStringLiteral("overlay"), entry("phase", phase));
}

QCoro::Task<void> VoiceController::recordingOverlay() {
    QString message = QString::fromLatin1(m_note ? "Voice note: " : "");
    message += QString::fromLatin1(m_latched ? "Tap %1 to finish" : "Release %1 to finish")
                   .arg(platform::pushToTalkKeyName(platform::kHostOs));
    // The remaining time is rounded up: with a limit of 60 s and 52.3 s recorded, 7.7 s are left
    // and "(8s)" is shown.
    if (m_seconds >= m_maxSeconds - 10)
        message += QStringLiteral(" (%1s)").arg(qint64(std::ceil(m_maxSeconds - m_seconds)));
    m_message = message;
    co_await overlay(QStringLiteral("recording"));
}

QCoro::Task<void> VoiceController::finish(QString message) {
    // The state is reset before the first suspension, so events that arrive during the host calls
    // below no longer match the take.
    clearTake();
    m_preserveGesture = false;
    m_processing = m_recording = false;
    m_message = std::move(message);
    co_await call(QStringLiteral("complete"));
    if (!prefs.shortcuts) co_await call(QStringLiteral("enable"), false);
    co_await overlay(QStringLiteral("hidden"));
    changed();
}

QCoro::Task<void> VoiceController::openMicrophoneSettings() { co_await call(QStringLiteral("openMicrophoneSettings")); }

// ---- Results ----

QCoro::Task<void> VoiceController::accept(json::Object result, bool retry) {
    // A retry uses the id inside the kept result, so the capture is stored under the session it
    // was recorded in, whatever m_takeId holds by then.
    const std::optional<QString> id = retry ? idOf(result) : m_takeId;
    if (!id) co_return;
    m_text = result.value("text").stringOr();
    m_raw = result.value("raw").stringOr();
    // Text of spaces only counts as silence, and practice takes end on the next line. Neither is
    // stored or inserted, though m_text and m_raw keep what was heard.
    if (m_text.trimmed().isEmpty()) co_return co_await finish(QStringLiteral("No speech detected"));
    if (m_practiceTake) co_return co_await finish(QStringLiteral("Test complete"));

    bool saved = false;
    QString message;
    try {
        QString appName = m_sourceApp;
        // "Notepad.EXE" becomes "Notepad" for the capture's app name, while source_app in the
        // metadata keeps the full name.
        if (appName.endsWith(u".exe", Qt::CaseInsensitive)) appName.chop(4);
        const json::Object metadata{
            {"v", 1},
            {"session_id", *id},
            {"mode", m_note ? "voice_note" : "dictation"},
            {"raw", m_raw},
            {"duration_ms", result.value("duration_ms")},
            {"model", result.value("model")},
            {"captured_at",
             m_capturedAt ? json::Value(m_capturedAt->toUTC().toString(Qt::ISODateWithMs)) : json::Value()},
            {"source_app", m_sourceApp},
            {"applied_rules", result.value("applied_rules")},
            {"settings_version", 1},
        };
        // Stored before it is inserted, so the text is not lost when the host refuses it. An
        // exception here leads to the kept result at the end.
        const repo::VoiceCaptureResult stored = m_repo.capture().captureVoice(metadata, m_note, *id, appName, m_text);
        m_pendingResult.reset();
        saved = true;

        QString answer;
        // Notes and retries are not inserted. For a retried dictation the answer stays empty, so
        // the message tells the user to copy the text.
        if (!m_note && !retry) {
            for (int ask = 0; ask < kMaxInsertAsks && m_takeId == id; ++ask) {
                if (ask > 0) co_await QCoro::sleepFor(kInsertRetryEvery);
                // A cancel during the pause clears m_takeId, and the text must not be typed after
                // that.
                if (m_takeId != id) break;
                const std::optional<QVariant> typed = co_await call(QStringLiteral("insert"), entry("text", m_text));
                answer = typed ? platform::answerText(*typed).value_or(kBlocked) : kBlocked;
                // Only held modifier keys are worth another ask, as they may be released soon. Any
                // other answer is final.
                if (answer != u"modifiers_held") break;
            }
        }
        message = QStringLiteral("Saved to ") + QString::fromLatin1(stored.tesra.promoted ? "vault" : "history");
        if (!m_note && answer != u"sent") message += QStringLiteral(". Copy from Tesra.");
        if (!result.value("warning").isNull()) message += QStringLiteral(" Formatting unavailable.");
    } catch (const std::exception&) {
        // The failure path has to await the host, which C++ does not allow inside a catch block,
        // so only the outcome is noted here.
        saved = false;
    }
    if (saved) co_return co_await finish(message);

    // Kept until a retry saves it or it is discarded; no take starts meanwhile.
    m_pendingResult = std::move(result);
    m_processing = m_recording = false;
    m_message = kCouldNotSave;
    co_await overlay(QStringLiteral("hidden"));
    changed();
}

QCoro::Task<void> VoiceController::retrySave() {
    // accept() takes its own copy, so it can clear m_pendingResult while still reading the result.
    if (m_pendingResult) co_await accept(*m_pendingResult, true);
}

QCoro::Task<void> VoiceController::discardPending() {
    m_pendingResult.reset();
    co_await finish(QStringLiteral("Discarded"));
}

// ---- voice.json ----

QCoro::Task<void> VoiceController::readPreferences() {
    QFile file(m_repo.pathOf(kFile));
    if (!file.open(QIODevice::ReadOnly)) co_return;
    prefs = VoicePreferences::read(file.readAll());
}

QCoro::Task<void> VoiceController::savePreferences() {
    // The name is stored beside the id because resolveDevice() looks for it in later runs. With no
    // device list yet, an earlier name is kept, since nothing can be looked up.
    if (!prefs.device) {
        prefs.deviceName.reset();
    } else if (!m_devices.isEmpty()) {
        prefs.deviceName.reset();
        for (const json::Value& device : m_devices) {
            if (device.value("id") == json::Value(*prefs.device)) {
                if (device.value("name").isString()) prefs.deviceName = device.value("name").toString();
                break;
            }
        }
    }
    const QString path = m_repo.pathOf(kFile);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!files::writeFileAtomically(path, prefs.encode()))
        throw std::runtime_error("The voice preferences could not be written.");
    // The shortcut setting is applied only while idle, so saving during a take does not undo the
    // temporary "enable" from startTake().
    if (m_ready && !m_recording && !m_processing && !m_launching)
        co_await call(QStringLiteral("enable"), prefs.shortcuts);
    changed();
}

} // namespace tesra::app
