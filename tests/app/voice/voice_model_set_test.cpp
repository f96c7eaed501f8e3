/*
 * Runs modelBytesToDownload over temporary folder pairs and compares the byte total it returns.
 * Each case gets a new root, holding models.json and a models folder for the shipped files, and a
 * separate folder for files fetched earlier. The last checks leave the manifest out, then make it
 * unreadable.
 */
#include "app/voice/voice_model_set.h"

#include "support/file_io.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tesra::app {
namespace {

// The sizes add up to the 8 bytes expected when nothing is in place. The cases expecting 0 use
// contents that do not hash to "00", so a file counts as present by name and size, not by digest.
const QByteArray kManifest = R"({"base_url":"https://models.example/voice/1","version":"1","files":[
    {"name":"recognition.bin","bytes":5,"sha256":"00"},
    {"name":"punctuation.onnx","bytes":3,"sha256":"00"}]})";

// What a first setup downloads: only the files that neither the shipped set nor the model folder holds whole.
TEST(VoiceModelSet, CountsOnlyTheFilesNotYetInPlace) {
    struct Case {
        const char* name;
        QList<std::pair<const char*, QByteArray>> shipped, fetched;
        // A file of the wrong size counts in full: 4 of 5 bytes on disk still cost 5, not 1. Bytes
        // under a .partial name are not subtracted either, so the total stays 8 rather than 6.
        std::optional<qint64> bytes;
    };
    const QList<Case> cases = {
        {"a build that ships the whole set downloads nothing",
         {{"recognition.bin", "12345"}, {"punctuation.onnx", "abc"}},
         {},
         0},
        {"a build without a shipped set downloads all of it", {}, {}, 8},
        {"a shipped file of the wrong size is fetched",
         {{"recognition.bin", "1234"}, {"punctuation.onnx", "abc"}},
         {},
         5},
        {"files fetched by an earlier setup are not fetched again",
         {{"punctuation.onnx", "abc"}},
         {{"recognition.bin", "12345"}},
         0},
        {"a partial download still counts", {}, {{"recognition.bin.partial", "12"}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        test::TempDir models;
        ASSERT_TRUE(test::writeFile(root.file(QStringLiteral("models.json")), kManifest));
        // Made in every case, so a build without a shipped set is tested with an empty folder, not
        // a missing one.
        QDir(root.path()).mkdir(QStringLiteral("models"));
        for (const auto& [name, bytes] : c.shipped)
            ASSERT_TRUE(test::writeFile(root.file(QStringLiteral("models/") + QString::fromLatin1(name)), bytes));
        for (const auto& [name, bytes] : c.fetched)
            ASSERT_TRUE(test::writeFile(models.file(QString::fromLatin1(name)), bytes));
        EXPECT_EQ(modelBytesToDownload(root.path(), models.path()), c.bytes);
    }

    // Without a readable manifest nothing is known.
    test::TempDir empty;
    // std::nullopt differs from 0, which means that everything is already in place.
    EXPECT_EQ(modelBytesToDownload(empty.path(), empty.path()), std::nullopt);
    ASSERT_TRUE(test::writeFile(empty.file(QStringLiteral("models.json")), "not json"));
    EXPECT_EQ(modelBytesToDownload(empty.path(), empty.path()), std::nullopt);
}

} // namespace
} // namespace tesra::app
