/*
 * Runs the clipboard bridge against a fake host and checks both directions of the traffic: how raw
 * answers become typed results, and which argument maps the writes send. Answers are scripted per
 * method before a call is awaited, and a later answer for the same method takes over from the
 * earlier one, so a test can change the host's reply halfway. Written arguments are read back from
 * the host's record of calls. The format helpers at the end need no host and are tested as plain
 * functions on bytes, strings and lists.
 */
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/clipboard/rich_formats.h"
#include "platform/fake/fake_host.h"

#include "support/coro.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace tesra::platform;
using tesra::models::RichBody;
using tesra::test::await;

namespace {
const QString kClip = QStringLiteral("tesra/clipboard");

// Encodes a real 4 by 3 picture, so the image test has bytes that Qt can decode and a size to
// recognise afterwards. JPEG is the point: with PNG input, PNG output would not show that a
// conversion took place.
QByteArray jpegBytes() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer keeps only a pointer to the byte array, so the array has to be declared first and
    // outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}
} // namespace

// Every way a host can let us down gives the same fixed default, never an exception.
TEST(ClipboardBridge, FailuresNullsAndWrongTypesGiveTheDefaults) {
    enum class Host { Missing, Fails, Null, WrongType };
    for (Host mode : {Host::Missing, Host::Fails, Host::Null, Host::WrongType}) {
        SCOPED_TRACE(int(mode));
        FakeHost host;
        for (const char* method : {"changeCount", "shouldBeIgnored", "filePaths", "rawImage", "clear",
                                   "writeSensitiveText", "writeRich", "writeFile", "markSensitive"}) {
            const QString m = QString::fromLatin1(method);
            if (mode == Host::Fails) host.fail(kClip, m);
            if (mode == Host::Null) host.answer(kClip, m, QVariant());
            // One string is wrong for all nine methods: "yes" must not pass as true, as a number,
            // as a list of paths or as image bytes.
            if (mode == Host::WrongType) host.answer(kClip, m, QStringLiteral("yes"));
        }
        ClipboardBridge clip(host);
        EXPECT_EQ(await(clip.clipboardSequence()), 0);
        EXPECT_FALSE(await(clip.clipboardShouldBeIgnored()));
        EXPECT_TRUE(await(clip.clipboardFilePaths()).isEmpty());
        EXPECT_EQ(await(clip.clipboardImageAsPng()), std::nullopt);
        EXPECT_FALSE(await(clip.clearClipboard()));
        EXPECT_FALSE(await(clip.writeSensitiveTextToClipboard(QStringLiteral("x"))));
        EXPECT_FALSE(await(clip.writeRichToClipboard(QStringLiteral("x"),
                                                     *RichBody::create(1, QStringLiteral("<b>x</b>"), std::nullopt))));
        EXPECT_FALSE(await(clip.writeFileToClipboard(QStringLiteral("/tmp/x"))));
        EXPECT_FALSE(await(clip.markClipboardSensitive()));
    }
}

TEST(ClipboardBridge, ReadsTheHostsAnswers) {
    FakeHost host;
    host.answer(kClip, QStringLiteral("changeCount"), qint64(41));
    // The 7 is not a string. It is dropped on its own, neither turned into text nor spoiling the
    // list, so two of the three entries remain.
    host.answer(kClip, QStringLiteral("filePaths"), QVariantList{QStringLiteral("/a"), 7, QStringLiteral("/b")});
    host.answer(kClip, QStringLiteral("rawImage"), jpegBytes());
    ClipboardBridge clip(host);
    EXPECT_EQ(await(clip.clipboardSequence()), 41);
    EXPECT_EQ(await(clip.clipboardFilePaths()), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
    const auto png = await(clip.clipboardImageAsPng());
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(*png).size(), QSize(4, 3));

    // Bytes that cannot be decoded count as no image, the same result as no answer at all.
    host.answer(kClip, QStringLiteral("rawImage"), QByteArray("not an image"));
    EXPECT_EQ(await(clip.clipboardImageAsPng()), std::nullopt);
}

TEST(ClipboardBridge, WritesSendExactlyTheExpectedArguments) {
    FakeHost host;
    for (const char* m : {"writeRich", "writeSensitiveText", "writeFile"})
        host.answer(kClip, QString::fromLatin1(m), true);
    ClipboardBridge clip(host);

    const auto both =
        RichBody::create(7, QStringLiteral("<html><body><p>hi</p></body></html>"), QByteArray("{\\rtf1 hi}"));
    ASSERT_TRUE(await(clip.writeRichToClipboard(QStringLiteral("hi"), *both)));
    const QVariantMap sent = host.callsTo(kClip, QStringLiteral("writeRich")).last().arguments.toMap();
    // A QVariantMap keeps its keys sorted, so the expected list is alphabetical whatever order
    // they were inserted in.
    EXPECT_EQ(sent.keys(), (QStringList{"html", "rtf", "sensitive", "text"}));
    EXPECT_EQ(sent.value("text").toString(), QStringLiteral("hi"));
    EXPECT_EQ(sent.value("rtf").toByteArray(), QByteArray("{\\rtf1 hi}"));
    EXPECT_EQ(sent.value("sensitive"), QVariant(true));

    // A body without HTML must leave the "html" key out altogether; sending it with an empty value
    // would show up in this list of keys.
    const auto rtfOnly = RichBody::create(7, std::nullopt, QByteArray("{\\rtf1 x}"));
    ASSERT_TRUE(await(clip.writeRichToClipboard(QStringLiteral("x"), *rtfOnly)));
    EXPECT_EQ(host.callsTo(kClip, QStringLiteral("writeRich")).last().arguments.toMap().keys(),
              (QStringList{"rtf", "sensitive", "text"}));

    EXPECT_TRUE(await(clip.writeSensitiveTextToClipboard(QStringLiteral("secret"))));
    EXPECT_EQ(host.callsTo(kClip, QStringLiteral("writeSensitiveText")).last().arguments,
              QVariant(QVariantMap{{"text", QStringLiteral("secret")}}));
    EXPECT_TRUE(await(clip.writeFileToClipboard(QStringLiteral("/tmp/f.pdf"))));
    EXPECT_EQ(host.callsTo(kClip, QStringLiteral("writeFile")).last().arguments,
              QVariant(QVariantMap{{"path", QStringLiteral("/tmp/f.pdf")}}));
}

TEST(RichFormats, CodecsDecodeWhatThePasteboardHolds) {
    // Strings become their UTF-8 bytes and number lists become one byte per number, so 104, 105
    // gives "hi". A lone number or a null gives nothing.
    EXPECT_EQ(bytesFromSystem(QStringLiteral("é")), QByteArray("\xc3\xa9"));
    EXPECT_EQ(bytesFromSystem(QVariantList{104, 105}), QByteArray("hi"));
    EXPECT_EQ(bytesFromSystem(QVariant(3.5)), std::nullopt);
    EXPECT_EQ(bytesFromSystem(QVariant()), std::nullopt);
    // The literal is split because a hex escape swallows every hex digit after it, and b is one.
    // The byte 0xFF is never valid in UTF-8, so it decodes to U+FFFD while its neighbours survive.
    EXPECT_EQ(utf8FromSystem(QByteArray("a\xff"
                                        "b")),
              QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(htmlWithCharset(QString()), QStringLiteral("<meta charset='utf-8'>"));
    EXPECT_EQ(urlFromSystem(QByteArray("ftp://example.com/x")), std::nullopt);
    EXPECT_EQ(urlFromSystem(QByteArray("https://example.com/x")), QStringLiteral("https://example.com/x"));
    EXPECT_EQ(htmlFlavor(PasteboardPlatform::MacOs).types, QStringList{"public.html"});
    EXPECT_EQ(rtfFlavor(PasteboardPlatform::Other).types, (QStringList{"text/rtf", "application/rtf"}));
    EXPECT_EQ(sourceUrlFlavor(PasteboardPlatform::Other).types,
              (QStringList{"chromium/x-source-url", "text/x-moz-url-priv"}));
}

// Plain text as applications offer it: UTF-8, or UTF-16 in the byte order its byte-order mark names; every
// character is kept, NULs included.
TEST(RichFormats, PlainTextIsDecodedInTheEncodingItsMarkNames) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // The explicit lengths are needed because the data contains NULs, where a length-less
    // QByteArray would stop. Twelve bytes are the 2-byte mark plus five 2-byte units (m, ä, h,
    // NUL, !); the UTF-8 row has six, since the euro sign takes three.
    const Case cases[] = {
        {"UTF-16, little-endian", QByteArray("\xff\xfem\0\xe4\0h\0\0\0!\0", 12), QStringLiteral("mäh\u0000!")},
        {"UTF-16, big-endian", QByteArray("\xfe\xff\0m\0\xe4\0h\0\0\0!", 12), QStringLiteral("mäh\u0000!")},
        {"UTF-16, mark alone", QByteArray("\xff\xfe"), QString()},
        {"UTF-8 with a NUL", QByteArray("a\0b\xe2\x82\xac", 6), QStringLiteral("a\u0000b€")},
        {"UTF-8, malformed",
         QByteArray("a\xff"
                    "b"),
         QStringLiteral("a\uFFFDb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plainTextFromBytes(c.bytes), c.text);
    }
}
