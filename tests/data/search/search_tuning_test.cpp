/*
 * Checks search knobs that a JSON file in a folder can override. With TESRA_SEARCH_TUNING set to
 * "1", load() takes the numbers from the file, and set() and reset() write the current overrides
 * back and emit changed. With other values of the variable, value() returns the caller's default
 * and the file stays as it was. The tests create the TuningEnv guard before the SearchTuning
 * object, so the variable is in place from construction on.
 */
#include "data/search/search_tuning.h"

#include "support/file_io.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace tesra::search {
namespace {

// Sets TESRA_SEARCH_TUNING (or removes it) for one test.
class TuningEnv {
public:
    // An empty optional removes the variable, which differs from setting it to an empty string;
    // the disabled test tries both.
    explicit TuningEnv(std::optional<QByteArray> value) {
        if (value) {
            qputenv("TESRA_SEARCH_TUNING", *value);
        } else {
            qunsetenv("TESRA_SEARCH_TUNING");
        }
    }
    // Unsets the variable and does not restore an earlier value, so guards must not be nested: the
    // inner one would switch tuning off for the rest of the outer scope.
    ~TuningEnv() { qunsetenv("TESRA_SEARCH_TUNING"); }
    TuningEnv(const TuningEnv&) = delete;
    TuningEnv& operator=(const TuningEnv&) = delete;
};

// Replaces the whole file, and the QFile destructor flushes and closes it before the caller loads
// it. A failed ASSERT_TRUE returns from this helper only, so the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class SearchTuningTest : public testing::Test {
protected:
    // Must stay above m_file, whose initializer asks this member for the path.
    test::TempDir m_dir;
    const QString m_file = m_dir.file(QString::fromLatin1(SearchTuning::kFileName));
};

TEST_F(SearchTuningTest, DisabledUnlessTheVariableIsExactlyOne) {
    const QByteArray onDisk = R"({"fts": 9})";
    for (const std::optional<QByteArray>& value :
         {std::optional<QByteArray>(), std::optional<QByteArray>("true"), std::optional<QByteArray>("yes"),
          std::optional<QByteArray>("1 "), std::optional<QByteArray>("")}) {
        SCOPED_TRACE(value.value_or("(unset)").constData());
        writeFile(m_file, onDisk);
        TuningEnv env(value);
        SearchTuning tuning(m_dir.path());
        tuning.load();
        EXPECT_FALSE(tuning.isEnabled());
        EXPECT_EQ(tuning.value(QStringLiteral("fts"), 1.0), 1.0);

        // The signal is emitted even while tuning is disabled, once for set() and once for
        // reset(), though neither changes a value or the file.
        QSignalSpy changed(&tuning, &SearchTuning::changed);
        tuning.set(QStringLiteral("fts"), 5.0);
        tuning.reset();
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(tuning.value(QStringLiteral("fts"), 1.0), 1.0);
        EXPECT_EQ(tesra::test::readFile(m_file), onDisk);

        // With the file gone, a disabled set() must not create it either.
        QFile::remove(m_file);
        tuning.set(QStringLiteral("sem"), 2.0);
        EXPECT_FALSE(QFile::exists(m_file));
    }
}

TEST_F(SearchTuningTest, LoadKeepsOnlyNumbers) {
    TuningEnv env("1");
    // A wrong type drops that one knob and not the whole file. The value true is not read as 1,
    // unknown names such as "custom" are kept, and -2e1 arrives as -20.
    writeFile(m_file, R"({"fts": 3, "tri": "x", "sem": 0.25, "tag": null, "kept": [1], "custom": -2e1, "rrfK": true})");
    SearchTuning tuning(m_dir.path());
    tuning.load();
    ASSERT_TRUE(tuning.isEnabled());
    const SearchTuning::Overrides want{
        {QStringLiteral("fts"), 3.0}, {QStringLiteral("sem"), 0.25}, {QStringLiteral("custom"), -20.0}};
    EXPECT_EQ(tuning.overrides(), want);
    EXPECT_EQ(tuning.value(QStringLiteral("fts"), 1.0), 3.0);
    EXPECT_EQ(tuning.value(QStringLiteral("tri"), 0.5), 0.5);
}

TEST_F(SearchTuningTest, UnreadableFilesLeaveNoOverridesAndAreReplacedAtTheFirstChange) {
    TuningEnv env("1");
    // The junk is a cut-off object, an array, a bare number, bytes that are not UTF-8, and an
    // empty file.
    for (const QByteArray& junk :
         {QByteArray("{\"fts\": 3"), QByteArray("[1, 2]"), QByteArray("7"), QByteArray("\xff\xfe{}"), QByteArray()}) {
        // Shown as hex because some of the junk is not printable text.
        SCOPED_TRACE(junk.toHex().constData());
        writeFile(m_file, junk);
        SearchTuning tuning(m_dir.path());
        tuning.load();
        EXPECT_TRUE(tuning.overrides().isEmpty());
        tuning.set(QStringLiteral("kept"), 1.5);
        EXPECT_EQ(tesra::test::readFile(m_file), QByteArray("{\n  \"kept\": 1.5\n}"));
    }
}

TEST_F(SearchTuningTest, MissingFileIsNotCreatedByLoading) {
    TuningEnv env("1");
    SearchTuning tuning(m_dir.path());
    tuning.load();
    EXPECT_TRUE(tuning.overrides().isEmpty());
    EXPECT_FALSE(QFile::exists(m_file));
}

TEST_F(SearchTuningTest, FileKeepsKeysInFirstSetOrderWithTwoSpaceIndent) {
    TuningEnv env("1");
    SearchTuning tuning(m_dir.path());
    tuning.load();
    QSignalSpy changed(&tuning, &SearchTuning::changed);

    // Setting "tri" a second time changes its value but keeps its first place, so the file lists
    // it before "fts". Whole numbers are written with a decimal, as in 3.0.
    tuning.set(QStringLiteral("tri"), 2.0);
    tuning.set(QStringLiteral("fts"), 1.5);
    tuning.set(QStringLiteral("tri"), 3.0);
    EXPECT_EQ(tesra::test::readFile(m_file), QByteArray("{\n  \"tri\": 3.0,\n  \"fts\": 1.5\n}"));

    // A knob removed and set again goes to the end.
    tuning.reset(QStringLiteral("tri"));
    EXPECT_EQ(tesra::test::readFile(m_file), QByteArray("{\n  \"fts\": 1.5\n}"));
    tuning.set(QStringLiteral("tri"), 0.5);
    EXPECT_EQ(tesra::test::readFile(m_file), QByteArray("{\n  \"fts\": 1.5,\n  \"tri\": 0.5\n}"));

    tuning.reset();
    EXPECT_EQ(tesra::test::readFile(m_file), QByteArray("{}"));
    EXPECT_EQ(tuning.value(QStringLiteral("fts"), 1.0), 1.0);
    // Four calls to set() and two to reset() make six signals.
    EXPECT_EQ(changed.count(), 6);

    // What was written reads back the same.
    tuning.set(QStringLiteral("semFloor"), 0.35);
    tuning.set(QStringLiteral("rrfK"), 60.0);
    // A second object shares nothing with the first but the folder, so equal overrides must have
    // come through the file.
    SearchTuning reread(m_dir.path());
    reread.load();
    EXPECT_EQ(reread.overrides(), tuning.overrides());
}

TEST_F(SearchTuningTest, FailedWriteKeepsTheValuesInMemory) {
    TuningEnv env("1");
    // The folder does not exist, so the write cannot succeed, yet the new value must still be
    // served.
    SearchTuning tuning(m_dir.file(QStringLiteral("missing/folder")));
    tuning.load();
    tuning.set(QStringLiteral("fts"), 4.0);
    EXPECT_EQ(tuning.value(QStringLiteral("fts"), 1.0), 4.0);
}

} // namespace
} // namespace tesra::search
