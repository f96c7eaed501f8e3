/*
 * Checks how VoicePreferences::read turns JSON text into settings, and how encode turns them back
 * into text. The table passes one text per case to read and hands the result to that case's own
 * checks. Bad input costs only the value it touches, which falls back to its default or is
 * dropped. The last test reads, changes one field and compares the encoded bytes.
 */
#include "app/voice/voice_preferences.h"

#include <gtest/gtest.h>

namespace tesra::app {
namespace {

// Gives "0", "1" and so on up to count - 1, so numbered(500) is exactly the start of
// numbered(600), and the length check also proves that the first entries are the ones kept.
QStringList numbered(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QString::number(i));
    return list;
}

TEST(VoicePreferences, ReadingTable) {
    // The same rule as the valid entry in the wrong-typed case below. That case's lambda captures
    // it by reference, so it has to outlive the loop.
    const json::Array oneRule{
        json::Object{{"heard", "tesra"}, {"replacement", "Tesra"}, {"app", ""}, {"enabled", true}}};
    struct Case {
        const char* name;
        QByteArray text;
        std::function<void(const VoicePreferences&)> check;
    };
    const QList<Case> cases{
        {"missing file", "",
         [](const VoicePreferences& p) {
             // Empty text gives the defaults without an error: dictation is off and not yet
             // offered, while punctuation is on.
             EXPECT_FALSE(p.enabled);
             EXPECT_FALSE(p.offered);
             EXPECT_TRUE(p.punctuation);
             EXPECT_EQ(p.key, "right_alt");
         }},
        {"not an object", "[1]", [](const VoicePreferences& p) { EXPECT_FALSE(p.offered); }},
        {"enabled false without offered reads as offered", R"({"enabled":false})",
         [](const VoicePreferences& p) {
             EXPECT_FALSE(p.enabled);
             EXPECT_TRUE(p.offered);
         }},
        {"only exact true enables, only exact false disables", R"({"enabled":1,"punctuation":0,"shortcuts":false})",
         [](const VoicePreferences& p) {
             // The number 1 is not true, so enabled keeps its default of false; the number 0 is
             // not false, so punctuation keeps its default of true. Only shortcuts holds a real
             // boolean and changes.
             EXPECT_FALSE(p.enabled);
             EXPECT_TRUE(p.punctuation);
             EXPECT_FALSE(p.shortcuts);
         }},
        {"unknown key reads as right_alt", R"({"key":"f13"})",
         [](const VoicePreferences& p) { EXPECT_EQ(p.key, "right_alt"); }},
        {"known key kept", R"({"key":"caps_lock"})", [](const VoicePreferences& p) { EXPECT_EQ(p.key, "caps_lock"); }},
        {"wrong-typed device keeps the lists after it",
         R"({"device":"USB","device_name":7,"vocabulary":["Tesra",3],"corrections":[{"heard":"tesra","replacement":"Tesra","app":"","enabled":true},"x"]})",
         [&](const VoicePreferences& p) {
             // The string "USB" and the number 7 are dropped, and reading goes on. Within the
             // lists only the bad elements go: 3 from the vocabulary and "x" from the corrections.
             EXPECT_FALSE(p.device);
             EXPECT_FALSE(p.deviceName);
             EXPECT_EQ(p.vocabulary, QStringList{"Tesra"});
             EXPECT_EQ(p.corrections, oneRule);
         }},
        {"device and name", R"({"device":2,"device_name":"USB mic"})",
         [](const VoicePreferences& p) {
             EXPECT_EQ(p.device, 2);
             EXPECT_EQ(p.deviceName, "USB mic");
         }},
        {"null lists are empty", R"({"vocabulary":null,"corrections":null})",
         [](const VoicePreferences& p) { EXPECT_TRUE(p.vocabulary.isEmpty() && p.corrections.isEmpty()); }},
        {"600 spellings keep the first 500", json::writeUtf8(json::Object{{"vocabulary", numbered(600)}}),
         [](const VoicePreferences& p) { EXPECT_EQ(p.vocabulary, numbered(500)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(VoicePreferences::read(c.text));
    }
}

TEST(VoicePreferences, WritesKeysInOrderAndAnUnknownKeyAsRightAlt) {
    VoicePreferences prefs = VoicePreferences::read(R"({"key":"f13","enabled":true,"device":1})");
    prefs.deviceName = QStringLiteral("USB mic");
    // Compares exact text, so key order and spacing count. The input never mentions offered, yet
    // it is written as true because enabled was present.
    EXPECT_EQ(prefs.encode(),
              R"({"version":1,"enabled":true,"offered":true,"punctuation":true,"shortcuts":true,)"
              R"("key":"right_alt","device":1,"device_name":"USB mic","vocabulary":[],"corrections":[]})");
}

} // namespace
} // namespace tesra::app
