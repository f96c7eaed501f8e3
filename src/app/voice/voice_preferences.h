#pragma once

#include "util/json/json_value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::app {

// A push-to-talk key. Only the id is stored; the code (a Windows virtual-key code) is sent nowhere.
struct VoiceKey {
    QString id;
    QString label;
    int code = 0;
};

[[nodiscard]] const QList<VoiceKey>& voiceKeys();
// The row with that id, else the default "right_alt".
[[nodiscard]] const VoiceKey& voiceKey(const QString& id);

// What "voice.json" in the data folder keeps.
struct VoicePreferences {
    static constexpr int kMaxEntries = 500;

    bool enabled = false;
    bool offered = false;
    bool punctuation = true;
    bool shortcuts = true;
    QString key = QStringLiteral("right_alt");
    std::optional<qint64> device;
    std::optional<QString> deviceName;
    QStringList vocabulary;
    json::Array corrections;

    // Reads the file's text. Missing or malformed text gives the defaults; a value of the wrong type is
    // skipped alone, so a damaged "device" never costs the spellings and corrections after it (the next
    // write would otherwise save them empty).
    [[nodiscard]] static VoicePreferences read(const QByteArray& text);
    // The compact JSON object, keys in their fixed order.
    [[nodiscard]] QByteArray encode() const;
};

} // namespace tesra::app
