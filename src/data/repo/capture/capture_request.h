#pragma once

#include "models/copy_context.h"
#include "models/source.h"
#include "models/tesra.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tesra::repo {

// The optional parts of a text capture besides the text itself.
struct TextCapture {
    std::optional<models::CopyContext> context;
    std::optional<QString> html;
    std::optional<QByteArray> rtf;
    models::Source source = models::Source::clipboard;
    // The source application's tag (foregroundAppTagFrom), when known.
    std::optional<QString> sourceApp;
};

// What the paste-stack and annotate hotkeys read from the pasteboard.
struct PasteboardContent {
    QStringList paths;
    std::optional<QString> html;
    std::optional<QByteArray> image;
    std::optional<QByteArray> rtf;
    std::optional<QString> sourceApp;
    std::optional<QString> text;
};

// What saving a dictation or voice note answers the voice controller: the stored (or already stored) item.
struct VoiceCaptureResult {
    models::Tesra tesra;
};

// A voice capture that cannot be stored; what() is the sentence to show.
class VoiceCaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A voice session id that is not a lower-case UUID.
class InvalidVoiceSession : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

} // namespace tesra::repo
