/*
 * Checks the command line, reads the manifest and then takes one of two routes. Given files to
 * transcribe, it gets the models in place, loads the engine, writes one result per file and exits.
 * Otherwise it picks an audio source and hands serve() what it needs as references and callbacks.
 * On that route models and engine are loaded inside the callbacks, so serve() decides when they
 * run and can report progress and failures as events.
 */
#include "voice_worker/worker/worker_main.h"

#include "voice_worker/audio/audio_file.h"
#include "voice_worker/audio/portaudio_source.h"
#include "voice_worker/audio/wav_file_source.h"
#include "voice_worker/engine/engine.h"
#include "voice_worker/models/model_store.h"
#include "voice_worker/protocol/event_writer.h"
#include "voice_worker/worker/serve.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace tesra::voice {

namespace {

void usage(bool withAudioFiles) {
    std::fprintf(stderr, "usage: tesra-voice --models DIR [--transcribe-file PATH [PATH ...]]%s\n",
                 withAudioFiles ? " [--audio FILE]... [--audio-speed X]" : "");
}

// An empty return is a usage error, which workerMain turns into status 2. A later --models
// replaces an earlier one, while files add up.
std::optional<CommandLine> parse(const QStringList& args, bool withAudioFiles) {
    CommandLine line;
    bool models = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Takes the next argument and moves i past it. One that starts with "--" is read as the
        // next option, so a folder with such a name can be given only as --models=--name.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--"))) return std::nullopt;
            return args[++i];
        };
        if (arg == QLatin1String("--models")) {
            const auto dir = value();
            if (!dir) return std::nullopt;
            line.models = *dir;
            models = true;
        } else if (arg.startsWith(QLatin1String("--models="))) {
            // 9 is the length of "--models=", so "--models=/m" gives "/m"; an empty folder is
            // refused after the loop.
            line.models = arg.mid(9);
            models = true;
        } else if (arg == QLatin1String("--transcribe-file")) {
            while (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                line.transcribeFiles.append(args[++i]);
            if (line.transcribeFiles.isEmpty()) return std::nullopt;
        } else if (withAudioFiles && arg == QLatin1String("--audio")) {
            const auto file = value();
            if (!file) return std::nullopt;
            line.audioFiles.append(*file);
        } else if (withAudioFiles && arg == QLatin1String("--audio-speed")) {
            const auto speed = value();
            bool ok = false;
            // A missing value leaves ok false and is refused like text that is not a number; 0 is
            // allowed, -1 is not.
            line.audioSpeed = speed ? speed->toDouble(&ok) : 0;
            if (!ok || line.audioSpeed < 0) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!models || line.models.isEmpty()) return std::nullopt;
    return line;
}

// Offline evaluation: one "result" line per file, in order; any failure ends the program non-zero.
int transcribeFiles(const CommandLine& line, const Manifest& manifest, const ModelStore& store,
                    const QString& resourceRoot) {
    EventWriter out = EventWriter::standardOutput();
    try {
        store.ensure(
            line.models,
            [&](qint64 received, qint64 total) {
                out.emit(QStringLiteral("download"),
                         {{QStringLiteral("received"), received}, {QStringLiteral("total"), total}});
            },
            [] { return false; });
        const std::unique_ptr<Engine> engine = Engine::load(line.models, manifest, resourceRoot);
        for (const QString& path : line.transcribeFiles) {
            const AudioFile audio = AudioFile::read(path);
            // Only the file name goes in, so files of the same name from different folders are
            // told apart by their order.
            json::Object fields{{QStringLiteral("file"), QFileInfo(path).fileName()}};
            const json::Object defaults;
            const json::Object record = engine->transcribe(audio.samples, audio.rate, audio.channels, defaults);
            for (const auto& [key, value] : record.entries())
                fields.set(key, value);
            out.emit(QStringLiteral("result"), fields);
        }
    } catch (const std::exception& e) {
        // Results already written stay: if the third of five files fails, two result lines come
        // before status 1.
        std::fprintf(stderr, "tesra-voice: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int workerMain(const QStringList& arguments, const QString& resourceRoot, bool withAudioFiles) {
    // An app that went away must not kill the worker in the middle of a write: the failed write is ignored
    // and the end of input ends the worker as usual.
    std::signal(SIGPIPE, SIG_IGN);
    const std::optional<CommandLine> line = parse(arguments, withAudioFiles);
    if (!line) {
        usage(withAudioFiles);
        return 2;
    }
    Manifest manifest;
    try {
        manifest = Manifest::read(QDir(resourceRoot).filePath(QStringLiteral("models.json")));
    } catch (const ManifestError& e) {
        std::fprintf(stderr, "tesra-voice: %s\n", e.what());
        return 1;
    }
    const ModelStore store(manifest, QDir(resourceRoot).filePath(QStringLiteral("models")));
    if (!line->transcribeFiles.isEmpty()) return transcribeFiles(*line, manifest, store, resourceRoot);

    std::unique_ptr<AudioSource> audio;
    if (withAudioFiles)
        audio = std::make_unique<WavFileSource>(line->audioFiles, line->audioSpeed);
    else
        audio = std::make_unique<PortAudioSource>();
    EventWriter out = EventWriter::standardOutput();
    // serve() runs the whole session before it returns, so the locals that these references and
    // callbacks use (line, manifest, store, audio and out) outlive it.
    serve(ServeContext{
        .inputFd = STDIN_FILENO,
        .out = out,
        .audio = *audio,
        .ensureModels = [&](const ModelStore::Progress& progress,
                            const ModelStore::Canceled& canceled) { store.ensure(line->models, progress, canceled); },
        .loadEngine = [&] { return Engine::load(line->models, manifest, resourceRoot); },
    });
    return 0;
}

} // namespace tesra::voice
