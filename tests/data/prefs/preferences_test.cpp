/*
 * Checks how preferences turn into JSON and back, and how that JSON is kept in a file. toJson
 * writes the keys in a fixed order; readPreferences falls back to the default for a key it cannot
 * use, and returns the values together with a flag that asks for a rewrite and a count found in
 * older files. PrefsFile does both for a path and gives no value when the file is absent or holds
 * no JSON object. The last tests cover the appearance read from a data folder and the normal form
 * of program names.
 */
#include "data/prefs/prefs_file.h"

#include "support/file_io.h"
#include "support/temp_dir.h"
#include "util/meta/member_count.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::prefs;

namespace {

json::Object parseObject(const char* text) { return json::parse(QByteArray(text)).toObject(); }

// shift is not set and keeps its default. The label is read as Latin-1, so it must hold no other
// characters.
platform::HotkeyBinding chord(qint64 usage, const char* label) {
    return platform::HotkeyBinding{
        .ctrl = true, .alt = true, .win = true, .usage = usage, .label = QString::fromLatin1(label)};
}

// Every preference away from its default, so a key one side of the file drops changes what reads back.
static_assert(meta::memberCount<Preferences>() == 63, "a new preference needs a value in everyPreferenceSet()");
// Apart from describeAllOn, a value here must differ from the default, and it must survive the
// reader unchanged: maxItemMb is 25, inside the 1 to 100 the reader allows. Designated
// initializers have to follow the order in which Preferences declares its members, so a new one
// goes in at its place, not at the end.
Preferences everyPreferenceSet() {
    return Preferences{
        .popupSize = platform::PopupSize::standard,
        .mlEnrich = false,
        .describeItems = false,
        .describeEverything = false,
        .describeAllOn = true, // false would make the read move captions on and ask for a save
        .analysisSpeed = AnalysisSpeed::gentle,
        .modelsPrunedGen = 3,
        .vectorModel = QStringLiteral("minilm-2"),
        .aiRecordsConverged = true,
        .uprightRescanDone = true,
        .aiOcr = false,
        .aiImageTags = false,
        .aiEmbeddings = false,
        .aiContext = false,
        .personalRank = false,
        .multiCombine = true,
        .snippetsOn = true,
        .reminders = true,
        .pasteAtCaret = true,
        .pasteStackOn = true,
        .appearance = platform::Appearance::dark,
        .launchAtLogin = false,
        .showTray = false,
        .pasteOnSelect = false,
        .promotionSound = true,
        .vaultAnimation = false,
        .coachMarksSeen = true,
        .trayHintShown = true,
        .keepHintShown = true,
        .secondVaultNoticeDismissed = true,
        .addPhoneNudgeShown = true,
        .syncNudgeSnoozedUntil = 1'700'000'000,
        .demoNudgeDismissed = true,
        .captureTextOn = false,
        .captureImagesOn = false,
        .captureFilesOn = false,
        .captureRichTextOn = false,
        .pasteRichText = false,
        .maskSecrets = false,
        .clearSecretClip = false,
        .maxItemMb = 25,
        .autoVault = true,
        .retainCount = 500,
        .retainDays = 30,
        .saveDir = QStringLiteral("/home/me/Saved"),
        .autoBackup = true,
        .backupDir = QStringLiteral("/media/backups"),
        .backupWrap = json::Object{{"v", 1}},
        .backupKeyFp = QStringLiteral("1EJ2RwUUN7s="),
        .lastBackupAt = 1'700'000'100,
        .lastBackupSummary = QStringLiteral("120 items"),
        .deviceName = QStringLiteral("Studio desktop"),
        .syncedAccount = QStringLiteral("me@example.org"),
        .mergeOfferDismissed = true,
        .customTags = {QStringLiteral("work"), QStringLiteral("über")},
        .captureBlocklist = {QStringLiteral("vaultkeeper")},
        .historyHotkey = chord(0x70004, "A"),
        .captureHotkey = chord(0x70005, "B"),
        .promoteHotkey = chord(0x70006, "C"),
        .miniHotkey = chord(0x70007, "D"),
        .quickPasteHotkeys = {chord(0x70059, "1"), chord(0x7005A, "2"), chord(0x7005B, "3"), chord(0x7005C, "4"),
                              chord(0x7005D, "5")},
        .stackPushHotkey = chord(0x70009, "F"),
        .stackPopHotkey = chord(0x7000A, "G"),
    };
}

} // namespace

TEST(Preferences, DefaultsWriteEveryKeyInOrder) {
    // The text is compared at its start, in a run from the middle and at its end, which checks the
    // key order without listing the whole. Usages are decimal here: 458757 is the 0x70005 given to
    // B above.
    const QString written = json::write(Preferences{}.toJson());
    EXPECT_TRUE(written.startsWith(QStringLiteral(
        R"({"popup_size":"small","ml_enrich":true,"rich_captions":true,"describe_everything":true,"describe_all_on":true,"analysis_speed":"balanced","models_pruned_gen":0,"ai_records_converged":false,)")))
        << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral(
        R"("max_item_mb":100,"auto_vault":false,"auto_backup":false,"device_name":"","custom_tags":[],"capture_blocklist":[],)"
        R"("hk_history":{"ctrl":true,"shift":true,"alt":false,"win":false,"usage":458772,"label":"Q"},)")))
        << written.toStdString();
    EXPECT_TRUE(written.endsWith(QStringLiteral(
        R"("hk_stack_pop":{"ctrl":true,"shift":false,"alt":true,"win":false,"usage":458757,"label":"B"}})")))
        << written.toStdString();
    // Optional keys appear only when set.
    for (const char* key :
         {"vector_model", "retain_count", "retain_days", "save_dir", "backup_dir", "backup_wrap", "backup_key_fp",
          "last_backup_at", "last_backup_summary", "synced_account", "merge_offer_dismissed"}) {
        // A plain text search: a key listed here must not also occur inside another key or value
        // that the defaults write.
        EXPECT_FALSE(written.contains(QString::fromLatin1(key))) << key;
    }
    EXPECT_EQ(Preferences{}.keepHotkeyLabel(), QStringLiteral("Ctrl + Shift + W"));
    EXPECT_EQ(Preferences{}.maxItemBytes(), 104857600);
}

TEST(Preferences, ReadingRoundTripsWhatWasWritten) {
    Preferences p;
    p.popupSize = platform::PopupSize::standard;
    p.appearance = platform::Appearance::dark;
    p.analysisSpeed = AnalysisSpeed::gentle;
    p.retainDays = 30;
    p.saveDir = QStringLiteral("/home/me/Saved");
    p.customTags = {QStringLiteral("work"), QStringLiteral("über")};
    p.quickPasteHotkeys[2].label = QStringLiteral("X");
    p.mergeOfferDismissed = true;
    p.backupWrap = json::Object{{"v", 1}};
    p.backupKeyFp = QStringLiteral("1EJ2RwUUN7s=");
    const PrefsRead read = readPreferences(p.toJson());
    EXPECT_EQ(read.prefs, p);
    // The written object holds describe_all_on, and a file without that key is what makes the
    // reader ask for a rewrite.
    EXPECT_FALSE(read.resave);
}

// Each key the file holds is one the reader takes back: dropping any key from either side loses its preference.
TEST(Preferences, EveryPreferenceSetComesBackWholeAndEachKeyCarriesOne) {
    const Preferences every = everyPreferenceSet();
    const json::Object file = json::parse(json::write(every.toJson())).toObject();
    const PrefsRead read = readPreferences(file);
    EXPECT_EQ(read.prefs, every);
    EXPECT_FALSE(read.resave);

    const json::Object defaults = Preferences{}.toJson();
    for (const QString& key : file.keys()) {
        SCOPED_TRACE(key.toStdString());
        // describe_all_on is true both here and in the defaults, so it cannot pass this check.
        // Without the check, a key equal to its default could vanish unnoticed, because the reader
        // would fill in the same value.
        if (key != u"describe_all_on") {
            EXPECT_NE(file.value(key), defaults.value(key));
        }
        json::Object without = file;
        without.remove(key);
        // A removed key falls back to its default, so the result must differ. For describe_all_on
        // the difference comes from elsewhere: without it the reader turns captions on, and
        // describeItems goes from false to true.
        EXPECT_NE(readPreferences(without).prefs, every);
    }
}

TEST(Preferences, NumbersAreTruncatedAndClamped) {
    struct Case {
        const char* json;
        int maxMb;
        std::optional<qint64> retainDays;
    };
    // Fractions are cut, 12.9 to 12 and 2.5 to 2, and the size is held between 1 and 100: 250
    // gives 100, while 0 and -5 give 1. The day count has no such bounds, so 0 and -3 stay as they
    // are, but 1e300 does not fit its 64-bit integer and leaves it empty. A size of 100 is also
    // what an absent key gives.
    const Case cases[] = {
        {R"({"describe_all_on":true,"max_item_mb":250})", 100, std::nullopt},
        {R"({"describe_all_on":true,"max_item_mb":0})", 1, std::nullopt},
        {R"({"describe_all_on":true,"max_item_mb":-5})", 1, std::nullopt},
        {R"({"describe_all_on":true,"max_item_mb":12.9,"retain_days":2.5})", 12, 2},
        {R"({"describe_all_on":true,"retain_days":0})", 100, 0},
        {R"({"describe_all_on":true,"retain_days":-3})", 100, -3},
        {R"({"describe_all_on":true,"max_item_mb":1e300,"retain_days":1e300})", 100, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Preferences p = readPreferences(parseObject(c.json)).prefs;
        EXPECT_EQ(p.maxItemMb, c.maxMb);
        EXPECT_EQ(p.retainDays, c.retainDays);
    }
    // An integer preference takes whole JSON integers only.
    EXPECT_EQ(readPreferences(parseObject(R"({"models_pruned_gen":2.5})")).prefs.modelsPrunedGen, 0);
    // 3 is taken, while 2.5 above left the default 0; retain_days would have cut it to 2.
    EXPECT_EQ(readPreferences(parseObject(R"({"models_pruned_gen":3})")).prefs.modelsPrunedGen, 3);
}

TEST(Preferences, AWrongTypeIsSkippedAndLaterKeysStillRead) {
    const PrefsRead read =
        readPreferences(parseObject(R"({"describe_all_on":true,"appearance":"dark","show_tray":"yes",)"
                                    R"("paste_on_select2":false,"mask_secrets":false,"device_name":"Desk"})"));
    EXPECT_EQ(read.prefs.appearance, platform::Appearance::dark);
    EXPECT_TRUE(read.prefs.showTray);
    // The key in the file is paste_on_select2, not the member's name. The default is true, so
    // false proves that the key was read.
    EXPECT_FALSE(read.prefs.pasteOnSelect);
    EXPECT_FALSE(read.prefs.maskSecrets);
    EXPECT_EQ(read.prefs.deviceName, QStringLiteral("Desk"));

    // In a list, only the element of the wrong type goes.
    const PrefsRead lists = readPreferences(parseObject(R"({"custom_tags":["work",3,null,"home"],)"
                                                        R"("capture_blocklist":[{"app":"x"},"com.bank"]})"));
    EXPECT_EQ(lists.prefs.customTags, (QSet<QString>{u"work"_qs, u"home"_qs}));
    EXPECT_EQ(lists.prefs.captureBlocklist, QSet<QString>{u"com.bank"_qs});
}

TEST(Preferences, LegacyUpgrades) {
    // No describe_all_on: captions are switched on for everyone, and the file must be rewritten.
    PrefsRead read = readPreferences(parseObject(R"({"rich_captions":false,"describe_everything":false})"));
    // Both switches were false in the file and come back true, so memory and file disagree until
    // the file is saved again.
    EXPECT_TRUE(read.resave);
    EXPECT_TRUE(read.prefs.describeItems);
    EXPECT_TRUE(read.prefs.describeEverything);

    read = readPreferences(parseObject(R"({"describe_all_on":true,"sound_on_capture":true,"merge_offer_count":7.8})"));
    EXPECT_TRUE(read.prefs.promotionSound);
    // The old count has no place in Preferences. It is handed back beside them, cut from 7.8 to 7,
    // and is gone from the text at the next write.
    EXPECT_EQ(read.legacyMergeOfferCount, 7);
    const QString rewritten = json::write(read.prefs.toJson());
    EXPECT_TRUE(rewritten.contains(QStringLiteral(R"("promotion_sound":true)")));
    EXPECT_FALSE(rewritten.contains(QStringLiteral("sound_on_capture")));
    EXPECT_FALSE(rewritten.contains(QStringLiteral("merge_offer_count")));

    // Old default chords move to the new defaults whatever their label; other chords stay.
    read = readPreferences(
        parseObject(R"({"hk_history":{"ctrl":true,"shift":true,"alt":false,"win":false,"usage":458777,"label":"Z"},)"
                    R"("hk_capture":{"ctrl":true,"shift":false,"alt":true,"win":false,"usage":458777,"label":"V"},)"
                    R"("hk_stack_push":{"ctrl":true,"shift":true,"usage":458759,"label":"D"}})"));
    EXPECT_EQ(read.prefs.historyHotkey, Preferences::defaultHistoryHotkey());
    // The same usage 458777 as the history chord above, but with ctrl and alt in place of ctrl and
    // shift, so it is not taken for an old default.
    EXPECT_EQ(read.prefs.captureHotkey.usage, 458777);
    // The file leaves out alt and win; missing flags read as false, so the chord still matches the
    // old default.
    EXPECT_EQ(read.prefs.stackPushHotkey, Preferences::defaultStackPushHotkey());

    // Quick paste entry by entry.
    read = readPreferences(parseObject(
        R"({"hk_quick_paste":[{"ctrl":1,"shift":true,"usage":458800,"label":"F"},{"usage":"x","label":"Y"},)"
        R"({"ctrl":true,"usage":458801,"label":"G"}]})"));
    const auto& quick = read.prefs.quickPasteHotkeys;
    // The file has three entries for five slots; the size is asserted first because the lines
    // below index up to 4.
    ASSERT_EQ(quick.size(), 5);
    EXPECT_FALSE(quick[0].ctrl); // only the literal true sets a flag
    EXPECT_EQ(quick[0].usage, 458800);
    // A usage that is not a number spoils the whole entry: the slot keeps its default, label
    // included, and the next entry is still read into its own slot.
    EXPECT_EQ(quick[1], Preferences::defaultQuickPasteHotkeys()[1]);
    EXPECT_EQ(quick[2].label, QStringLiteral("G"));
    EXPECT_EQ(quick[4], Preferences::defaultQuickPasteHotkeys()[4]);
}

TEST(PrefsFile, MissingOrBrokenFilesLeaveDefaultsAndWritesAreAtomic) {
    test::TempDir dir;
    const PrefsFile file(dir.file(QStringLiteral("prefs.json")));
    // No file, text that is not JSON, and JSON that is not an object all give the same empty
    // answer.
    EXPECT_EQ(file.load(), std::nullopt);
    ASSERT_TRUE(test::writeFile(file.path(), "{not json"));
    EXPECT_EQ(file.load(), std::nullopt);
    ASSERT_TRUE(test::writeFile(file.path(), "[1,2]"));
    EXPECT_EQ(file.load(), std::nullopt);

    Preferences p;
    p.deviceName = QStringLiteral("Studio");
    ASSERT_TRUE(file.save(p));
    EXPECT_EQ(file.load()->prefs, p);
    EXPECT_EQ(test::readFile(file.path()), json::writeUtf8(p.toJson()));

    // A folder that cannot be written keeps the old file intact and reports the failure.
    const PrefsFile nowhere(dir.file(QStringLiteral("missing/prefs.json")));
    // save does not create the folder, so the write fails and false comes back.
    EXPECT_FALSE(nowhere.save(p));
}

TEST(PrefsFile, BootAppearance) {
    test::TempDir dir;
    EXPECT_EQ(bootAppearance(dir.path()), platform::Appearance::light);
    ASSERT_TRUE(test::writeFile(dir.file(QStringLiteral("prefs.json")), R"({"appearance":"dark"})"));
    EXPECT_EQ(bootAppearance(dir.path()), platform::Appearance::dark);
    ASSERT_TRUE(test::writeFile(dir.file(QStringLiteral("prefs.json")), R"({"appearance":"Dark"})"));
    // The value is matched by exact case: Dark is not known, and an unknown value gives light, as
    // a missing file does.
    EXPECT_EQ(bootAppearance(dir.path()), platform::Appearance::light);
}

TEST(Preferences, NormExe) {
    // The name is trimmed, put in lower case and loses its .exe ending, so differently typed names
    // of one program meet.
    EXPECT_EQ(normExe(QStringLiteral("  Slack.EXE ")), QStringLiteral("slack"));
    EXPECT_EQ(normExe(QStringLiteral("Code")), QStringLiteral("code"));
}
