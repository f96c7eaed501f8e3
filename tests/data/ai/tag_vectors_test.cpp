/*
 * Covers reading tag vectors from a JSON answer and keeping that answer on disk. Parsing is
 * lenient, dropping bad entries one by one, while the file gives back either the whole object or
 * nothing.
 */
#include "data/ai/tag_vectors.h"
#include "data/ai/tag_vectors_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>

using tesra::ai::TagVectors;
using tesra::ai::TagVectorsFile;

namespace {

tesra::json::Object parsed(const char* text) { return tesra::json::parse(QByteArray(text)).toObject(); }

TEST(AiTagVectors, ParseKeepsWellFormedEntries) {
    // Only "code" and "empty" survive. 1e999 overflows a double, and 1e300 fits a double but not
    // the float the table stores.
    const TagVectors v = TagVectors::parse(parsed(R"({"model_version":"m1","dim":2.0,"extra":true,"tags":[
        {"tag":"code","vec":[1,0.5]}, {"tag":"bad","vec":[1,"x"]}, {"tag":7,"vec":[1]}, {"vec":[1]},
        {"tag":"nodims"}, {"tag":"empty","vec":[]}, {"tag":"infinite","vec":[1e999,0]}, {"tag":"huge","vec":[1e300]}]})"));
    EXPECT_EQ(v.modelVersion, "m1");
    EXPECT_EQ(v.dim, 2);
    EXPECT_EQ(v.table.size(), 2);
    EXPECT_EQ(v.table.value("code"), QList<float>({1.0f, 0.5f}));
    EXPECT_TRUE(v.table.contains("empty"));

    // Values of the wrong type count as absent, so the string "2" gives dim 0.
    const TagVectors none = TagVectors::parse(parsed(R"({"model_version":3,"dim":"2","tags":{}})"));
    EXPECT_FALSE(none.modelVersion);
    EXPECT_EQ(none.dim, 0);
    EXPECT_TRUE(none.isEmpty());
}

TEST(AiTagVectors, FileRoundTripsTheAnswerCompactly) {
    tesra::test::TempDir dir;
    const TagVectorsFile file(dir.path());
    EXPECT_EQ(file.path(), dir.file("tag_vectors.json"));
    EXPECT_FALSE(file.read());

    const auto answer = parsed(R"({"model_version":"m","dim":1,"tags":[{"tag":"a","vec":[1]}],"kept":{"x":1}})");
    ASSERT_TRUE(file.write(answer));
    EXPECT_EQ(file.read(), answer);
    QFile raw(file.path());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // No whitespace is added, and key order and the unknown "kept" survive.
    EXPECT_EQ(raw.readAll(), R"({"model_version":"m","dim":1,"tags":[{"tag":"a","vec":[1]}],"kept":{"x":1}})");
    raw.close();

    // WriteOnly truncates, leaving just an unfinished array.
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("[1,2");
    // Closing flushes the bytes before read() opens the path itself.
    raw.close();
    EXPECT_FALSE(file.read());
}

} // namespace
