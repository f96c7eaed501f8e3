// The files of the data folder that a user, a crash or another version may have left in any state: the
// preferences, the voice settings, the sync cache files (uploaded blob keys, the pull cursors) and the tag
// vectors. Each reader takes any bytes, and what it reads is written back as a file that reads the same.
#include "app/voice/voice_preferences.h"
#include "data/ai/tag_vectors_file.h"
#include "data/prefs/preferences.h"
#include "data/sync/engine/sync_cursors.h"
#include "data/sync/engine/uploaded_blobs.h"
#include "fuzz_input.h"
#include "util/json/json_value.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace tesra;

QString folder() {
    static QTemporaryDir dir;
    return dir.path();
}

QString put(const char* name, const QByteArray& bytes) {
    const QString path = folder() + u'/' + QLatin1String(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) std::abort();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return -1;
    const QByteArray bytes = fuzz::bytes(data, size);

    // A file that has "enabled" reads as offered (files written before the offer existed lack "offered"), and
    // every file written has it: what the first write says of the offer may change once, then never again.
    const QByteArray voiceText = app::VoicePreferences::read(app::VoicePreferences::read(bytes).encode()).encode();
    if (app::VoicePreferences::read(voiceText).encode() != voiceText)
        fuzz::fail("voice settings do not read back", QString::fromUtf8(voiceText));

    if (const std::optional<json::Value> value = json::tryParse(bytes); value && value->isObject()) {
        const json::Object saved = prefs::readPreferences(value->toObject()).prefs.toJson();
        if (!(prefs::readPreferences(saved).prefs.toJson() == saved))
            fuzz::fail("preferences do not read back", json::write(saved));
    }

    sync::UploadedBlobs uploaded(put("uploaded.json", bytes));
    uploaded.load();
    const QByteArray keys = uploaded.takeForSaving();
    sync::UploadedBlobs again(put("uploaded.json", keys));
    again.load();
    if (again.keys() != uploaded.keys()) fuzz::fail("uploaded blob keys do not read back", QString::fromUtf8(keys));

    sync::SyncCursors cursors;
    sync::CursorFile(put("cursor.txt", bytes)).load(cursors);
    sync::SyncCursors cursorsAgain;
    cursorsAgain.readLine(cursors.toLine());
    if (!(cursorsAgain == cursors)) fuzz::fail("pull cursors do not read back", cursors.toLine());

    put(ai::TagVectorsFile::kName, bytes);
    (void)ai::TagVectorsFile(folder()).read();
    return 0;
}
