/*
 * Feeds JSON text to the two result parsers and compares the values that come out. Both follow the
 * same rules: a missing key takes its default, while a value of the wrong type makes the whole
 * answer unreadable and gives no result. Numbers that are too large are milder, as they cost just
 * the vector that holds them.
 */
#include "data/ai/kestle_result.h"

#include <gtest/gtest.h>

using tesra::ai::KestleResult;
using tesra::ai::TagBoundResult;

namespace {

tesra::json::Value parsed(const char* text) { return tesra::json::parse(QByteArray(text)); }

TEST(KestleResult, ReadsEveryField) {
    const auto r = KestleResult::fromJson(parsed(R"({"tesra_tags":["code"],"label_tags":["Dog"],
        "extracted_text":"hi","caption":"a dog","preview":"p","category":{"primary":"x","confidence":1,
        "needs_review":false},"labels":[{"any":1}],"embeddings":{"text":{"vector":[1,2.5],"chunks":[[3],[4,5]],
        "model":"gemma"}}})"));
    ASSERT_TRUE(r);
    // The input's category and labels do not show up in the expected value: they are accepted and
    // then leave no trace in the result.
    EXPECT_EQ(*r, (KestleResult{.tags = {"code"},
                                .labelTags = {"Dog"},
                                .extractedText = "hi",
                                .caption = "a dog",
                                .preview = "p",
                                .vector = QList<double>{1, 2.5},
                                .chunks = QList<QList<double>>{{3}, {4, 5}},
                                .model = "gemma"}));
}

TEST(KestleResult, AbsentAndNullKeysTakeDefaults) {
    // An object holding just an error key parses as an empty result here, so a caller cannot tell
    // a reported error from an empty answer by parsing alone.
    for (const char* text :
         {"{}", R"({"caption":null,"embeddings":null})", R"({"embeddings":{"image":{}}})", R"({"error":"boom"})"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(KestleResult::fromJson(parsed(text)), KestleResult{});
    }
}

TEST(KestleResult, AWrongTypeAnywhereMakesTheAnswerUnreadable) {
    // The category cases matter because its content is type-checked even though the result does
    // not carry it.
    for (const char* text :
         {"[]", R"({"tesra_tags":"code"})", R"({"tesra_tags":[1]})", R"({"caption":3})", R"({"preview":[]})",
          R"({"category":"x"})", R"({"category":{"confidence":"high"}})", R"({"category":{"needs_review":1}})",
          R"({"labels":{}})", R"({"embeddings":[]})", R"({"embeddings":{"text":{"vector":["1"]}}})",
          R"({"embeddings":{"text":{"chunks":[1]}}})", R"({"embeddings":{"text":{"model":1}}})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(KestleResult::fromJson(parsed(text)));
    }
}

TEST(KestleResult, VectorsThatAreNotFiniteAreDroppedAlone) {
    // 1e999 reads as an infinity; 1e300 is finite but beyond what the stored single-precision vectors hold.
    const auto r = KestleResult::fromJson(parsed(R"({"tesra_tags":["code"],"embeddings":{"text":{
        "vector":[1,1e999],"chunks":[[1e300],[4,5],[-1e999]],"model":"m"}}})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tags, QStringList{"code"});
    EXPECT_EQ(r->vector, std::nullopt);
    // Of three chunks, [1e300] and [-1e999] are dropped and [4,5] moves up to index 0, so
    // positions in the input are not kept.
    EXPECT_EQ(r->chunks, (QList<QList<double>>{{4, 5}}));
    const auto bound =
        TagBoundResult::fromJson(parsed(R"({"added":[{"tag":"cat","vec":[1e999,2]},{"tag":"dog","vec":[1,2]}]})"));
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->added.keys(), QStringList{"dog"});
}

TEST(KestleResult, TagBindingReadsMappingAndAdded) {
    const auto r = TagBoundResult::fromJson(
        parsed(R"({"mapping":{"Dog":"dog"},"added":[{"tag":"cat","vec":[1,2]}],"counts":{"dog":2},"promoted":["a"]})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mapping.value("Dog"), "dog");
    EXPECT_EQ(r->added.value("cat"), QList<double>({1, 2}));
    EXPECT_EQ(TagBoundResult::fromJson(parsed("{}")), TagBoundResult{});
    // An added entry needs its tag: the third case has a valid vector but no tag, and that rejects
    // the whole answer.
    for (const char* text : {R"({"mapping":{"a":1}})", R"({"added":[{"tag":"a","vec":"x"}]})",
                             R"({"added":[{"vec":[1]}]})", R"({"counts":{"a":"1"}})", R"({"promoted":[1]})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TagBoundResult::fromJson(parsed(text)));
    }
}

} // namespace
