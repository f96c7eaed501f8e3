/*
 * Checks the fingerprint of plain text and the body that carries HTML and RTF together with it.
 * Two ways lead to a body: capture works out the fingerprint from the plain text and enforces the
 * size limit, while create takes a ready fingerprint and does not check the size. The JSON form is
 * then written and read back, with the limit enforced again on reading, and forPlain hands the
 * body out only for the text it was captured with.
 */
#include "models/rich_body.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::models;

// The empty text gives the FNV-1a start value itself. The last two cases pin how characters
// outside ASCII enter the hash; if that changed, stored fingerprints would no longer match their
// texts.
TEST(RichFingerprint, PublishedFnv1aValues) {
    const std::pair<QString, quint32> cases[] = {
        {QString(), 2'166'136'261u},
        {QStringLiteral("a"), 0xE40C292Cu},
        {QStringLiteral("foobar"), 0xBF9CF968u},
        {QStringLiteral("é"), 513'665'217u},
        {QStringLiteral("héllo wörld \U0001F600"), 1'482'245'367u},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(richFingerprint(text), want);
    }
}

TEST(RichBody, CreateDropsEmptyFlavours) {
    EXPECT_EQ(RichBody::create(1, QString(), QByteArray()), std::nullopt);
    const auto rtfOnly = RichBody::create(1, QString(), QByteArrayLiteral("{\\rtf1}"));
    ASSERT_TRUE(rtfOnly);
    EXPECT_EQ(rtfOnly->html(), std::nullopt);
}

TEST(RichBody, JsonFormAndEncodedLength) {
    // 4294967295 is the largest quint32 and must not turn negative on the way. The seven RTF bytes
    // become twelve Base64 characters.
    const auto body = RichBody::create(4'294'967'295u, QStringLiteral("<p>\"é\"</p>"), QByteArrayLiteral("{\\rtf1}"));
    const QString want = QStringLiteral(R"({"h":4294967295,"html":"<p>\"é\"</p>","rtf":"e1xydGYxfQ=="})");
    EXPECT_EQ(json::write(body->toJson()), want);
    // The length is in UTF-8 bytes of the finished JSON, so "é" counts as two and each escaped
    // quote as two.
    EXPECT_EQ(body->encodedLength(), want.toUtf8().size());
    // The reader takes the JSON as text as well as an object.
    EXPECT_EQ(RichBody::fromJson(json::Value(want)), body);
    EXPECT_EQ(RichBody::fromJson(body->toJson()), body);
}

// One bad part refuses the whole body. The fingerprint must be a number from 0 to 4294967295,
// checked before it is converted, since converting 1e300 to an integer is undefined in C++.
TEST(RichBody, FromJsonGivesNoneForEveryMalformedInput) {
    const char* cases[] = {
        "not json",
        R"([1])",
        R"({"html":"x"})",
        R"({"h":"1","html":"x"})",
        R"({"h":1,"html":5})",
        R"({"h":1,"rtf":7})",
        R"({"h":1,"rtf":"***"})",
        R"({"h":1,"html":""})",
        R"({"h":1,"html":"","rtf":""})",
        R"({"h":-1,"html":"x"})",
        R"({"h":4294967296,"html":"x"})",
        R"({"h":1e300,"html":"x"})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RichBody::fromJson(json::Value(QString::fromUtf8(text))), std::nullopt);
    }
    EXPECT_EQ(RichBody::fromJson(json::Value()), std::nullopt);
}

TEST(RichBody, FromJsonCutsFractionsAndDropsEmptyFlavours) {
    const auto body = RichBody::fromJson(json::Value(QStringLiteral(R"({"h":9.9,"html":"","rtf":"e1xydGYxfQ=="})")));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->h(), 9u);
    EXPECT_EQ(body->html(), std::nullopt);
    EXPECT_EQ(body->rtf(), QByteArrayLiteral("{\\rtf1}"));
}

TEST(RichBody, SizeLimitOnCaptureAndRead) {
    // As Base64 the 150,000 RTF bytes take 200,000 characters, about 350,000 with the HTML. The
    // RTF is what gives way.
    const QString halfHtml(150'000, u'h');
    const QByteArray bigRtf(150'000, 'r');
    const auto both = RichBody::capture(halfHtml, QStringLiteral("plain"), bigRtf);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->rtf(), std::nullopt); // together too large, the HTML alone fits
    EXPECT_EQ(both->h(), richFingerprint(QStringLiteral("plain")));

    EXPECT_EQ(RichBody::capture(QString(270'000, u'h'), QStringLiteral("p"), QByteArrayLiteral("r")), std::nullopt);
    EXPECT_EQ(RichBody::capture(std::nullopt, QStringLiteral("p"), QByteArray(270'000, 'r')), std::nullopt);
    EXPECT_EQ(RichBody::capture(QString(), QStringLiteral("p"), QByteArray()), std::nullopt);
    EXPECT_TRUE(RichBody::capture(std::nullopt, QStringLiteral("p"), QByteArrayLiteral("r")));

    // The JSON around the empty HTML is 17 characters, so this body is exactly as long as the
    // limit and is still read. One more "x" is refused by fromJson, though create makes it.
    const auto atLimit = RichBody::create(1, QString(kRichBodyLimit - 17, u'x'), std::nullopt); // {"h":1,"html":""}
    ASSERT_EQ(atLimit->encodedLength(), kRichBodyLimit);
    EXPECT_EQ(RichBody::fromJson(atLimit->toJson()), atLimit);
    const auto over = RichBody::create(1, QString(kRichBodyLimit - 16, u'x'), std::nullopt);
    EXPECT_EQ(RichBody::fromJson(over->toJson()), std::nullopt);
}

TEST(RichBody, ForPlainAndEquality) {
    const auto body = RichBody::capture(QStringLiteral("<b>x</b>"), QStringLiteral("x"), std::nullopt);
    // The texts are compared without trimming: one space at the end is enough to lose the body.
    EXPECT_EQ(body->forPlain(QStringLiteral("x")), body);
    EXPECT_EQ(body->forPlain(QStringLiteral("x ")), std::nullopt);
    EXPECT_EQ(body->forPlain(std::nullopt), std::nullopt);

    EXPECT_EQ(RichBody::create(1, QStringLiteral("a"), QByteArrayLiteral("r")),
              RichBody::create(1, QStringLiteral("a"), QByteArrayLiteral("r")));
    EXPECT_NE(RichBody::create(1, QStringLiteral("a"), QByteArrayLiteral("r")),
              RichBody::create(1, QStringLiteral("a"), QByteArrayLiteral("s")));
    EXPECT_NE(RichBody::create(1, QStringLiteral("a"), std::nullopt),
              RichBody::create(2, QStringLiteral("a"), std::nullopt));
}
