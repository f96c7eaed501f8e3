/*
 * Checks that visiting the UTF-8 bytes of a string one by one, and counting them, agrees with what
 * QString::toUtf8 writes.
 */
#include "util/text/utf8_bytes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>

namespace {

using namespace tesra;

// Texts of every UTF-8 length, pairs and lone surrogates (which Qt writes as '?').
QList<QString> samples() {
    // This text ends in a high surrogate, so the search for its partner must stop at the end of
    // the string.
    QString lone = QStringLiteral("a");
    lone.append(QChar(0xd800)).append(u'b').append(QChar(0xdc00)).append(QChar(0xd83d));
    // The first high surrogate is alone and the second forms a pair with the low one, so a lone
    // one must use up only one unit.
    QString twoHighs;
    twoHighs.append(QChar(0xd83d)).append(QChar(0xd83d)).append(QChar(0xde00));
    return {QString(),
            QStringLiteral("plain ascii"),
            QStringLiteral("naïve café"),
            QStringLiteral("日本語のテキスト"),
            QStringLiteral("emoji 😀 here"),
            lone,
            twoHighs,
            QString(1000, u'x') + QString(500, QChar(0xfc)) + QStringLiteral("😀").repeated(300)};
}

TEST(Utf8Bytes, AreTheBytesQtWritesWithoutWritingThem) {
    for (const QString& text : samples()) {
        const QByteArray want = text.toUtf8();
        QByteArray got;
        text::forEachUtf8Byte(text, [&](uchar byte) { got.append(char(byte)); });
        EXPECT_EQ(got, want) << text.toStdString();
        EXPECT_EQ(text::utf8Length(text), want.size()) << text.toStdString();
    }
}

} // namespace
