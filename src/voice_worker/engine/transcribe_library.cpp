/*
 * Finds the native speech library on disk, binds its C functions at run time and wraps a loaded
 * model and open decoder as a Recognizer. open() goes from locate() through loading and symbol
 * lookup to the model and then the decoder, and a failure at each of these steps becomes a
 * RecognizerError. The recogniser it returns owns both handles and closes them when it is
 * destroyed.
 */
#include "voice_worker/engine/transcribe_library.h"

#include "voice_worker/native/transcribe.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace tesra::voice {

namespace {

QString libraryFileName() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("libtranscribe.dylib");
#elif defined(Q_OS_WIN)
    return QStringLiteral("transcribe.dll");
#else
    return QStringLiteral("libtranscribe.so");
#endif
}

// The types come from the C header, so a changed declaration there changes the slot here too.
// open() fills all six slots before it calls through them.
struct Api {
    decltype(&transcribe_model_load) modelLoad = nullptr;
    decltype(&transcribe_model_close) modelClose = nullptr;
    decltype(&transcribe_decoder_open) decoderOpen = nullptr;
    decltype(&transcribe_decoder_close) decoderClose = nullptr;
    decltype(&transcribe_run) run = nullptr;
    decltype(&transcribe_text_free) textFree = nullptr;
};

class NativeRecognizer final : public Recognizer {
public:
    NativeRecognizer(std::unique_ptr<QLibrary> library, Api api, transcribe_model* model, transcribe_decoder* decoder)
        : m_library(std::move(library)), m_api(api), m_model(model), m_decoder(decoder) {}

    ~NativeRecognizer() override {
        // The decoder before the model it was opened on.
        m_api.decoderClose(m_decoder);
        m_api.modelClose(m_model);
    }

    QString run(std::span<const float> samples16k) override {
        const char* error = nullptr;
        // The 0 turns timestamps off; transcribe_run refuses a request for them. A null result
        // means failure, while silence gives an empty string and no exception.
        char* text = m_api.run(m_decoder, samples16k.data(), samples16k.size(), 0, &error);
        if (!text) throw RecognizerError(error ? error : "recognition failed");
        const QString out = QString::fromUtf8(text).trimmed();
        // Freed by the library that allocated it, and only after fromUtf8 has made its own copy.
        m_api.textFree(text);
        return out;
    }

private:
    std::unique_ptr<QLibrary> m_library;
    Api m_api;
    transcribe_model* m_model;
    transcribe_decoder* m_decoder;
};

template <typename F>
void resolve(QLibrary& library, F& slot, const char* name) {
    slot = reinterpret_cast<F>(library.resolve(name));
    if (!slot) throw RecognizerError(std::string("speech library lacks ") + name);
}

} // namespace

// With root "/w", no "/w/native" but an existing "/w/.build/native", a Linux build gets
// "/w/.build/native/libtranscribe.so". When none of the folders exists the path still points into
// "native", and it is the load in open() that fails.
QString TranscribeLibrary::locate(const QString& resourceRoot) {
    const QDir root(resourceRoot);
    QString folder = root.filePath(QStringLiteral("native"));
    if (!QFileInfo(folder).isDir()) {
        for (const QString& candidate : {QStringLiteral(".build/native"), QStringLiteral(".build/bin/Release")}) {
            if (QFileInfo(root.filePath(candidate)).isDir()) {
                folder = root.filePath(candidate);
                break;
            }
        }
    }
    return QDir(folder).absoluteFilePath(libraryFileName());
}

std::unique_ptr<Recognizer> TranscribeLibrary::open(const QString& resourceRoot, const QString& modelFile,
                                                    int threads) {
    const QString path = locate(resourceRoot);
    qputenv("TRANSCRIBE_LIBRARY", QFile::encodeName(path));
    auto library = std::make_unique<QLibrary>(QString::fromLocal8Bit(qgetenv("TRANSCRIBE_LIBRARY")));
    if (!library->load()) throw RecognizerError(library->errorString().toStdString());
    Api api;
    resolve(*library, api.modelLoad, "transcribe_model_load");
    resolve(*library, api.modelClose, "transcribe_model_close");
    resolve(*library, api.decoderOpen, "transcribe_decoder_open");
    resolve(*library, api.decoderClose, "transcribe_decoder_close");
    resolve(*library, api.run, "transcribe_run");
    resolve(*library, api.textFree, "transcribe_text_free");

    const char* error = nullptr;
    transcribe_model* model = api.modelLoad(QFile::encodeName(modelFile).constData(), "cpu", &error);
    if (!model) throw RecognizerError(error ? error : "the recognition model did not load");
    transcribe_decoder* decoder = api.decoderOpen(model, threads, &error);
    if (!decoder) {
        // No NativeRecognizer owns the model yet, so its destructor cannot close it on this path.
        api.modelClose(model);
        throw RecognizerError(error ? error : "the decoder did not open");
    }
    return std::make_unique<NativeRecognizer>(std::move(library), api, model, decoder);
}

} // namespace tesra::voice
