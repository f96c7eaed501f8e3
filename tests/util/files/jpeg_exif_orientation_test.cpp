/*
 * Checks jpegExifOrientation against JPEG bytes built by hand and against Qt's own decoder.
 * ExifJpeg turns a list of tag entries into a TIFF block, wraps that in an EXIF segment and adds
 * just enough JPEG around it to be walked marker by marker. The tests pass those bytes whole, cut
 * at every length or spliced into an image that Qt encoded, and expect an orientation from 1 to 8
 * or nullopt.
 */
#include "util/files/jpeg_exif_orientation.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

using namespace tesra::files;

namespace {

// Builds small JPEG byte strings around a hand-made IFD0, so every field can be set or broken on purpose.
struct ExifJpeg {
    // One 12-byte IFD entry: 2 bytes of tag, 2 of type, 4 of count and 4 of value.
    struct Entry {
        quint16 tag;
        quint16 type;
        quint32 count;
        quint32 value; // written left-aligned: a SHORT sits in the first two bytes of the field
    };

    bool bigEndian = false;
    QList<Entry> entries;
    // Changes only the offset written in the header. The entries still follow the header at byte
    // 8, so another value makes the header point away from them.
    std::optional<quint32> ifdOffset; // default: right after the TIFF header
    QByteArray before;                // segments between the start of image and the EXIF segment

    void put16(QByteArray& out, quint16 v) const {
        if (bigEndian) {
            out.append(char(v >> 8)).append(char(v & 0xFF));
        } else {
            out.append(char(v & 0xFF)).append(char(v >> 8));
        }
    }
    void put32(QByteArray& out, quint32 v) const {
        if (bigEndian) {
            put16(out, quint16(v >> 16));
            put16(out, quint16(v));
        } else {
            put16(out, quint16(v));
            put16(out, quint16(v >> 16));
        }
    }

    // The 8-byte header comes first, then the entry count, the entries and the next-IFD offset.
    // With two entries that is 8 + 2 + 24 + 4 = 38 bytes.
    [[nodiscard]] QByteArray tiff() const {
        QByteArray out = bigEndian ? QByteArray("MM") : QByteArray("II");
        put16(out, 42);
        put32(out, ifdOffset.value_or(8));
        put16(out, quint16(entries.size()));
        for (const Entry& e : entries) {
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            // Type 3 is SHORT. Writing 6 with put32 in big endian would give 00 00 00 06, and a
            // reader of the first two bytes would see 0, so the value goes first and two zero
            // bytes pad the field.
            if (e.type == 3) {
                put16(out, quint16(e.value));
                put16(out, 0);
            } else {
                put32(out, e.value);
            }
        }
        put32(out, 0); // no next IFD
        return out;
    }

    [[nodiscard]] QByteArray bytes() const {
        // The explicit sizes keep the zero bytes inside the literals, which would otherwise end
        // the string early. The tail is a start-of-scan marker with an empty segment, then the end
        // of image.
        return QByteArray("\xFF\xD8", 2) + before + segment(0xE1, QByteArray("Exif\0\0", 6) + tiff()) +
               QByteArray("\xFF\xDA\x00\x02\xFF\xD9", 6);
    }

    [[nodiscard]] static QByteArray segment(quint8 marker, const QByteArray& payload) {
        // The length field counts its own two bytes but not the marker, so the payload "pad" gives
        // 5. It is big endian whatever byte order the TIFF block uses.
        const qsizetype length = payload.size() + 2;
        return QByteArray(1, char(0xFF)) + char(marker) + char(length >> 8) + char(length & 0xFF) + payload;
    }
};

constexpr quint16 kOrientation = 0x0112;
constexpr quint16 kMake = 0x010F;

// The Make entry comes first, so the reader has to step over an entry to reach the orientation.
// The type can be changed to write the same value as LONG (4) or to mislabel it as ASCII (2).
ExifJpeg withOrientation(quint32 value, bool bigEndian = false, quint16 type = 3) {
    return ExifJpeg{.bigEndian = bigEndian, .entries = {{kMake, 2, 4, 0x41424300}, {kOrientation, type, 1, value}}};
}

// Gives an empty array when the image cannot be written, which callers must check first.
// QImageWriter opens the buffer itself.
QByteArray plainJpeg() {
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, "jpeg");
    return writer.write(image) ? bytes : QByteArray();
}

} // namespace

TEST(JpegExifOrientation, ReadsTheTagInEitherByteOrder) {
    struct Case {
        const char* name;
        ExifJpeg jpeg;
        std::optional<int> want;
    };
    // Only 1 to 8 count as orientations, and a bad value gives nullopt, not a default of 1. In the
    // XMP case two segments share marker 0xE1, so the reader must look at the payload's signature
    // and move on to the second one.
    const Case cases[] = {
        {"1, little endian", withOrientation(1), 1},
        {"6, big endian", withOrientation(6, true), 6},
        {"8, little endian", withOrientation(8), 8},
        {"3 written as LONG", withOrientation(3, true, 4), 3},
        {"0 is invalid, not 1", withOrientation(0), std::nullopt},
        {"9 is invalid", withOrientation(9), std::nullopt},
        {"65535 is invalid", withOrientation(0xFFFF, true), std::nullopt},
        {"ASCII type is invalid", withOrientation(6, false, 2), std::nullopt},
        {"no orientation tag", ExifJpeg{.entries = {{kMake, 2, 4, 0x41424300}}}, std::nullopt},
        {"empty IFD0", ExifJpeg{}, std::nullopt},
        {"zero count", ExifJpeg{.entries = {{kOrientation, 3, 0, 6}}}, std::nullopt},
        {"after an XMP segment and JFIF",
         ExifJpeg{.entries = {{kOrientation, 3, 1, 6}},
                  .before = ExifJpeg::segment(0xE0, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14)) +
                            ExifJpeg::segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 34))},
         6},
        {"fill bytes before a marker",
         ExifJpeg{.entries = {{kOrientation, 3, 1, 8}},
                  .before = QByteArray("\xFF\xFF", 2) + ExifJpeg::segment(0xE0, "pad").mid(1)},
         8},
        {"IFD offset past the end", ExifJpeg{.entries = {{kOrientation, 3, 1, 6}}, .ifdOffset = 0xFFFFFFF0},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jpegExifOrientation(c.jpeg.bytes()), c.want);
    }
}

TEST(JpegExifOrientation, NoneForOtherBytes) {
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    EXPECT_EQ(jpegExifOrientation(png), std::nullopt);
    EXPECT_EQ(jpegExifOrientation(QByteArray()), std::nullopt);
    // Ends right after the start of image, where the first marker would be read.
    EXPECT_EQ(jpegExifOrientation(QByteArray("\xFF\xD8", 2)), std::nullopt);
    const QByteArray encoded = plainJpeg();
    ASSERT_FALSE(encoded.isEmpty());
    EXPECT_EQ(jpegExifOrientation(encoded), std::nullopt); // a JPEG without EXIF
}

TEST(JpegExifOrientation, AgreesWithQtsDecoder) {
    // Splice our EXIF segment into a real JPEG and check Qt's reader sees the same orientation.
    const QByteArray encoded = plainJpeg();
    ASSERT_FALSE(encoded.isEmpty());
    for (const auto& [value, transform] :
         {std::pair{6, QImageIOHandler::TransformationRotate90}, std::pair{8, QImageIOHandler::TransformationRotate270},
          std::pair{3, QImageIOHandler::TransformationRotate180}}) {
        SCOPED_TRACE(value);
        // Value 6 is written big endian and the other two little endian, so Qt confirms both byte
        // orders.
        const QByteArray exif = withOrientation(quint32(value), value == 6).bytes();
        // Keeps the encoder's start of image, inserts the EXIF segment alone, then goes on with
        // the rest of the image. The segment lies between the 2-byte start of image and the
        // start-of-scan marker at offset 50, so 48 bytes are taken.
        const QByteArray spliced = encoded.left(2) + exif.mid(2, exif.indexOf("\xFF\xDA") - 2) + encoded.mid(2);
        EXPECT_EQ(jpegExifOrientation(spliced), value);
        QBuffer buffer;
        buffer.setData(spliced);
        QImageReader reader(&buffer, "jpeg");
        EXPECT_EQ(reader.transformation(), transform);
    }
}

TEST(JpegExifOrientation, TruncatedAndHostileInputStaysInBounds) {
    const QByteArray full = withOrientation(6, true).bytes();
    // Tag, type and count take 8 bytes; the SHORT value is the next 2. Once those are in, the answer is known.
    const qsizetype valueEnd = full.indexOf(QByteArray("\x01\x12\x00\x03", 4)) + 10;
    // A pattern that is not found gives -1 + 10 = 9, which would make the limits below
    // meaningless.
    ASSERT_GT(valueEnd, 10);
    for (qsizetype n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        const QByteArray prefix = full.left(n); // its own allocation, so a read past it is a real overrun
        // The value ends at byte 44 of 56, so prefixes of 0 to 43 bytes give nullopt and longer
        // ones give 6. From 44 to 49 the segment is still cut short of its declared length, yet
        // the answer must already come.
        EXPECT_EQ(jpegExifOrientation(prefix), n >= valueEnd ? std::optional(6) : std::nullopt);
    }

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // A length of 1 cannot even cover the length field itself. The last case announces 65535
    // entries with no entry bytes behind them, so the count alone must not drive the reads.
    const Case hostile[] = {
        {"segment length below 2", QByteArray("\xFF\xD8\xFF\xE1\x00\x01"
                                              "Exif",
                                              10)},
        {"segment length past the end", QByteArray("\xFF\xD8\xFF\xE1\xFF\xFF"
                                                   "Exif\0\0II",
                                                   14)},
        {"no marker after start", QByteArray("\xFF\xD8\x00\x00\x00\x00", 6)},
        {"only fill bytes", QByteArray("\xFF\xD8\xFF\xFF\xFF", 5)},
        {"TIFF header with wrong magic",
         ExifJpeg::segment(0xE1, QByteArray("Exif\0\0II\x2B\0\x08\0\0\0", 14)).prepend("\xFF\xD8")},
        {"entry count larger than the data",
         ExifJpeg::segment(0xE1, QByteArray("Exif\0\0II\x2A\0\x08\0\0\0\xFF\xFF", 16)).prepend("\xFF\xD8")},
    };
    for (const Case& c : hostile) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jpegExifOrientation(c.bytes), std::nullopt);
    }
}
