/*
 * Checks the AI record in both directions between memory and wire. Reading takes an envelope
 * object and a payload object, and wrong types in either are errors. Writing goes through
 * toPayload, which trims the texts, fits them into one shared UTF-8 byte budget with
 * aiTextForWire, and then gives up whole texts if the payload is still over the limit. The last
 * test covers emptiness and copying.
 */
#include "models/ai_record.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::models;

namespace {

json::Object parseObject(const QString& text) { return json::parse(text).toObject(); }

// Measures the written form in bytes, not characters, since the payload limit is a byte limit.
qsizetype utf8Size(const json::Object& object) { return json::writeUtf8(object).size(); }

} // namespace

TEST(AiRecordWire, ReadsEnvelopeAndPayload) {
    // Fractions are cut off, so 12.8 reads as 12. The number among the tags is skipped without an
    // error, and an empty "att" stays a present, empty text rather than becoming absent.
    const AiRecord record =
        AiRecord::fromWire(parseObject(QStringLiteral(R"({"uid":"u","ai_at":12.8,"level":3,"device":"d"})")),
                           parseObject(QStringLiteral(R"({"title":"T","tags":["a",1,"b"],"text":"x","att":""})")));
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(record, (AiRecord{.uid = QStringLiteral("u"),
                                .aiAt = 12,
                                .aiLevel = 3,
                                .aiBy = QStringLiteral("d"),
                                .title = QStringLiteral("T"),
                                .tags = {QStringLiteral("a"), QStringLiteral("b")},
                                .aiText = QStringLiteral("x"),
                                .attText = QString()}));

    const AiRecord bare = AiRecord::fromWire(parseObject(QStringLiteral(R"({"uid":"u","ai_at":1})")), {});
    EXPECT_EQ(bare, (AiRecord{.uid = QStringLiteral("u"), .aiAt = 1}));
}

TEST(AiRecordWire, WrongTypesAreErrors) {
    // The uid and ai_at must be there with the right type; other keys may be missing but not
    // mistyped. A level of 1e12 also fails, as it is too large for the field. "tags" itself must
    // be an array, although a wrong element inside one is merely skipped.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"ai_at":1})", "{}"},
        {R"({"uid":5,"ai_at":1})", "{}"},
        {R"({"uid":"u"})", "{}"},
        {R"({"uid":"u","ai_at":"1"})", "{}"},
        {R"({"uid":"u","ai_at":1,"level":"2"})", "{}"},
        {R"({"uid":"u","ai_at":1,"level":1e12})", "{}"},
        {R"({"uid":"u","ai_at":1,"device":5})", "{}"},
        {R"({"uid":"u","ai_at":1})", R"({"title":1})"},
        {R"({"uid":"u","ai_at":1})", R"({"tags":"a"})"},
        {R"({"uid":"u","ai_at":1})", R"({"text":[]})"},
        {R"({"uid":"u","ai_at":1})", R"({"att":{}})"},
    };
    for (const auto& [envelope, payload] : cases) {
        SCOPED_TRACE(std::string(envelope) + " " + payload);
        EXPECT_THROW(
            (void)AiRecord::fromWire(parseObject(QString::fromUtf8(envelope)), parseObject(QString::fromUtf8(payload))),
            json::TypeError);
    }
}

TEST(AiRecordPayload, KeyOrderAndTheEmptyAttachmentText) {
    const AiRecord record{.uid = QStringLiteral("u"),
                          .title = QStringLiteral("T"),
                          .tags = {QStringLiteral("a")},
                          .aiText = QStringLiteral("  text  "),
                          .attText = QString()};
    // An attachment text that is empty is still written as "", so it stays distinct from an absent
    // one.
    EXPECT_EQ(json::write(record.toPayload()), QStringLiteral(R"({"title":"T","tags":["a"],"text":"text","att":""})"));

    // Spaces alone do not count as the empty text above: the key is left out. "tags" is written
    // even when the list is empty.
    const AiRecord spaces{.uid = QStringLiteral("u"), .attText = QStringLiteral("   ")};
    EXPECT_EQ(json::write(spaces.toPayload()), QStringLiteral(R"({"tags":[]})"));
}

TEST(AiRecordPayload, TextsShareOneBudget) {
    // The extracted text is served first. At one byte per letter its 24,576 letters use up the
    // budget, so even three letters of attachment text find no room.
    const AiRecord full{.uid = QStringLiteral("u"), .aiText = QString(24'576, u'a'), .attText = QStringLiteral("att")};
    const json::Object payload = full.toPayload();
    EXPECT_EQ(payload.value(QStringLiteral("text")).toString().size(), 24'576);
    EXPECT_FALSE(payload.contains(QStringLiteral("att"))); // nothing of the budget is left

    // 24,576 - 24,500 leaves 76 bytes, so 76 of the 100 letters are kept. The ellipsis is not
    // counted against the budget.
    const AiRecord roomy{.uid = QStringLiteral("u"), .aiText = QString(24'500, u'a'), .attText = QString(100, u'b')};
    EXPECT_EQ(roomy.toPayload().value(QStringLiteral("att")), json::Value(QString(76, u'b') + QChar(0x2026)));
}

TEST(AiRecordPayload, DropsAttachmentTextThenExtractedTextOverTheLimit) {
    QStringList manyTags;
    // Padding to three digits makes each tag 7 characters, about 10 bytes once quoted and
    // separated, so 1,000 tags take roughly 10,000 bytes.
    for (int i = 0; i < 1'000; ++i)
        manyTags.append(QStringLiteral("tag-%1").arg(i, 3, 10, QLatin1Char('0')));
    // The texts add up to 24,000 bytes and fit their budget; it is the tags that push the payload
    // over its limit. Dropping the attachment text alone brings it back under.
    const AiRecord record{.uid = QStringLiteral("u"),
                          .tags = manyTags,
                          .aiText = QString(10'000, u'a'),
                          .attText = QString(14'000, u'b')};
    const json::Object payload = record.toPayload();
    EXPECT_FALSE(payload.contains(QStringLiteral("att")));
    EXPECT_TRUE(payload.contains(QStringLiteral("text")));
    EXPECT_LE(utf8Size(payload), kAiPayloadLimit);

    // 5,000 tags come to about 50,000 bytes, over the limit by themselves. Both texts go, short as
    // they are, but the "tags" key remains.
    QStringList hugeTags = manyTags;
    for (int i = 0; i < 4; ++i)
        hugeTags += manyTags;
    const json::Object overTags =
        AiRecord{
            .uid = QStringLiteral("u"), .tags = hugeTags, .aiText = QStringLiteral("x"), .attText = QStringLiteral("y")}
            .toPayload();
    EXPECT_EQ(overTags.keys(), QStringList{QStringLiteral("tags")});
}

TEST(AiTextForWire, CutsByUtf8BytesWithoutSplittingPairs) {
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        std::optional<QString> text;
        qint64 budget;
        std::optional<QString> want;
    };
    // The budget counts UTF-8 bytes of the trimmed text, and a cut adds an ellipsis beyond it.
    // Below 64 bytes nothing is returned, even if the text would fit. A character that does not
    // fit whole is left out: 24,574 letters plus a 4-byte emoji make 24,578, so the emoji goes,
    // and of 3-byte characters 21 fit in 64 (63 bytes). White space left at the end by a cut is
    // removed.
    const Case cases[] = {
        {"absent", std::nullopt, kAiTextBudget, std::nullopt},
        {"blank", QStringLiteral(" \n "), kAiTextBudget, std::nullopt},
        {"budget below 64", QStringLiteral("short"), 63, std::nullopt},
        {"fits and is trimmed", QStringLiteral("  short \n"), 64, QStringLiteral("short")},
        {"ascii over budget", QString(30'000, u'a'), kAiTextBudget, QString(24'576, u'a') + QChar(0x2026)},
        {"ascii exactly at budget", QString(64, u'a'), 64, QString(64, u'a')},
        {"pair straddles the budget", QString(24'574, u'a') + emoji, kAiTextBudget,
         QString(24'574, u'a') + QChar(0x2026)},
        {"pair fits exactly", QString(60, u'a') + emoji + u'b', 64, QString(60, u'a') + emoji + QChar(0x2026)},
        {"two-byte characters", QString(40, QChar(0xE9)), 64, QString(32, QChar(0xE9)) + QChar(0x2026)},
        {"three-byte characters", QString(30, QChar(0x20AC)), 64, QString(21, QChar(0x20AC)) + QChar(0x2026)},
        {"white space before the cut", QString(62, u'a') + QStringLiteral("  bbbb"), 64,
         QString(62, u'a') + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(aiTextForWire(c.text, c.budget), c.want);
    }
}

TEST(AiRecord, IsEmptyAndCopyWith) {
    // White space in title and text counts as nothing, so this record is empty although both
    // fields are set. A single tag is enough to make a record non-empty.
    const AiRecord blank{.uid = QStringLiteral("u"), .title = QStringLiteral(" "), .aiText = QStringLiteral("\n")};
    EXPECT_TRUE(blank.isEmpty());
    EXPECT_FALSE(blank.copyWith(QStringLiteral("found")).isEmpty());
    EXPECT_EQ(blank.copyWith(QStringLiteral("found")).title, blank.title);
    EXPECT_FALSE((AiRecord{.uid = QStringLiteral("u"), .tags = {QStringLiteral("t")}}.isEmpty()));
}
