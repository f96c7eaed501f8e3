/*
 * Checks the clipboard HTML format, in which a text header gives byte offsets into the data that
 * holds it. Encoding is compared byte for byte, then fed back through the decoder; decoding is
 * also given hand-made headers with good and bad offsets. Reading the source address and filtering
 * web addresses are tested separately.
 */
#include "models/cf_html.h"

#include <gtest/gtest.h>

using namespace tesra::models;

namespace {

const QByteArray kDocument = "<html>0123456789</html>";

// A header of two 8-digit offsets (46 bytes) in front of kDocument; offsets are given relative to it.
QByteArray withOffsets(qint64 start, qint64 end) {
    // 14 + 8 + 2 bytes for the first line and 12 + 8 + 2 for the second. The fixed width of 8
    // keeps this true for negative values too, as the sign takes the place of a zero.
    constexpr qint64 kHeader = 46;
    return QString::asprintf("StartFragment:%08lld\r\nEndFragment:%08lld\r\n", start + kHeader, end + kHeader)
               .toLatin1() +
           kDocument;
}

} // namespace

TEST(CfHtmlEncode, ByteExactLayoutWithOffsets) {
    const QByteArray out = cfHtmlEncode(QStringLiteral("0123456789"));
    // The header takes 97 bytes at any content length because the offsets are padded to 8 digits.
    // The opening markup adds 35, so the fragment starts at 132. EndHTML is 178 and leaves out the
    // closing zero byte, which makes the size 179.
    const QByteArray want = QByteArrayLiteral("Version:0.9\r\n"
                                              "StartHTML:00000097\r\n"
                                              "EndHTML:00000178\r\n"
                                              "StartFragment:00000132\r\n"
                                              "EndFragment:00000142\r\n"
                                              "<html><body>\r\n<!--StartFragment -->0123456789"
                                              "<!--EndFragment-->\r\n</body>\r\n</html>") +
                            QByteArray(1, '\0');
    EXPECT_EQ(out, want);
    EXPECT_EQ(out.size(), 179);
    EXPECT_EQ(out.mid(97, 6), "<html>");
    EXPECT_EQ(out.mid(132, 10), "0123456789");
    EXPECT_EQ(out.mid(171, 7), "</html>");
}

TEST(CfHtmlEncode, NormalisesLineBreaksAndCountsUtf8Bytes) {
    // Each kind of line break becomes CR LF, and one break at the end is dropped, so "a\n\n" keeps
    // one of its two. The last body is one character but two bytes, and the offsets must count
    // two.
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("a\nb\r\nc\rd\n"), "a\r\nb\r\nc\r\nd"},
        {QStringLiteral("a\n\n"), "a\r\n"},
        {QString(), ""},
        {QStringLiteral("é"), "\xC3\xA9"},
    };
    for (const auto& [html, body] : cases) {
        SCOPED_TRACE(html.toStdString());
        const QByteArray out = cfHtmlEncode(html);
        EXPECT_EQ(out.mid(132, body.size()), body);
        // 132 bytes stand before the body, 36 bytes of closing markup after it, then the zero
        // byte.
        EXPECT_EQ(out.size(), 132 + body.size() + 36 + 1);
        EXPECT_TRUE(
            out.contains(QByteArray("EndFragment:") + QByteArray::number(132 + body.size()).rightJustified(8, '0')));
        EXPECT_EQ(cfHtmlDecode(out), QString::fromUtf8(body));
    }
}

TEST(CfHtmlDecode, OffsetsMustLieInOrderWithinTheBytes) {
    EXPECT_EQ(cfHtmlDecode(withOffsets(6, 16)), QStringLiteral("0123456789"));
    // Equal offsets are a valid, empty fragment: the result holds an empty text and is not
    // nullopt.
    EXPECT_EQ(cfHtmlDecode(withOffsets(6, 6)), QString());
    EXPECT_EQ(cfHtmlDecode(withOffsets(0, kDocument.size())), QString::fromLatin1(kDocument));
    // The end may equal the size of the data, as in the line above, but not pass it by even one
    // byte.
    EXPECT_EQ(cfHtmlDecode(withOffsets(6, kDocument.size() + 1)), std::nullopt);
    EXPECT_EQ(cfHtmlDecode(withOffsets(16, 6)), std::nullopt);
    // -47 + 46 writes an offset of -1, just before the data.
    EXPECT_EQ(cfHtmlDecode(withOffsets(-47, 6)), std::nullopt);
}

TEST(CfHtmlDecode, MalformedHeadersGiveNone) {
    // The third case is 2^32 + 6 and 2^32 + 16: cut to 32 bits they would look like the valid 6
    // and 16, so they must be compared at full width. Offsets that stand after the markup are not
    // read as a header.
    const QByteArray cases[] = {
        "StartFragment:6x\r\nEndFragment:16\r\n" + kDocument,
        "StartFragment:99999999999999999999999\r\nEndFragment:16\r\n" + kDocument,
        "StartFragment:4294967302\r\nEndFragment:4294967312\r\n" + kDocument,
        "StartFragment:6\r\n" + kDocument,
        kDocument + "\r\nStartFragment:0\r\nEndFragment:4\r\n",
        QByteArray(),
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.left(60).toStdString());
        EXPECT_EQ(cfHtmlDecode(bytes), std::nullopt);
    }
}

TEST(CfHtmlDecode, ReplacesMalformedUtf8) {
    // The header is 18 + 16 = 34 bytes, so the fragment is the three bytes from 34 to 37. The
    // literal is split because the hex escape would otherwise take in the "b" as another digit.
    const QByteArray bytes = "StartFragment:34\r\nEndFragment:37\r\n" + QByteArray("a\xFF"
                                                                                   "b");
    EXPECT_EQ(cfHtmlDecode(bytes), QStringLiteral("a\uFFFDb"));
}

TEST(CfHtmlSourceUrl, ReadsOnlyTheHeader) {
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<QString> want;
    } cases[] = {
        {"address then words", "Version:0.9\r\nSourceURL:https://ex.com/p more words\r\n<html>",
         QStringLiteral("https://ex.com/p")},
        {"after the markup", "Version:0.9\r\n<html>\r\nSourceURL:https://ex.com/\r\n", std::nullopt},
        {"other scheme", "SourceURL:ftp://ex.com/\r\n", std::nullopt},
        {"none", "Version:0.9\r\nStartHTML:1\r\n", std::nullopt},
        {"beyond the first 4096 bytes", QByteArray(4'096, 'x') + "\r\nSourceURL:https://ex.com/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cfHtmlSourceUrl(c.bytes), c.want);
    }
}

TEST(HttpUrlOrNull, AcceptsOnlyWebAddresses) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("  https://a.b/c  next"), QStringLiteral("https://a.b/c")},
        {QStringLiteral("https://a") + QChar(0) + QStringLiteral(".b"), QStringLiteral("https://a.b")},
        {QStringLiteral("HTTP://X"), QStringLiteral("HTTP://X")},
        {QStringLiteral("https://"), std::nullopt},
        {QStringLiteral("mailto:x@y.z"), std::nullopt},
        {QStringLiteral("javascript:alert(1)//http://x"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(httpUrlOrNull(text), want);
    }
}
