#include "util/files/jpeg_exif_orientation.h"

#include <algorithm>

namespace tesra::files {

namespace {

constexpr quint8 kMarkerStart = 0xFF;
constexpr quint8 kStartOfImage = 0xD8;
constexpr quint8 kEndOfImage = 0xD9;
constexpr quint8 kStartOfScan = 0xDA;
constexpr quint8 kApp1 = 0xE1;
constexpr quint16 kOrientationTag = 0x0112;
constexpr quint16 kTypeShort = 3;
constexpr quint16 kTypeLong = 4;
constexpr qsizetype kIfdEntrySize = 12;

// Bounds-checked reads of the TIFF block inside the EXIF segment, in the block's own byte order.
class TiffReader {
public:
    TiffReader(QByteArrayView data, bool bigEndian) : m_data(data), m_bigEndian(bigEndian) {}

    [[nodiscard]] std::optional<quint16> u16(qint64 at) const {
        if (at < 0 || at + 2 > m_data.size()) return std::nullopt;
        const quint16 a = byte(at), b = byte(at + 1);
        return m_bigEndian ? quint16((a << 8) | b) : quint16((b << 8) | a);
    }

    [[nodiscard]] std::optional<quint32> u32(qint64 at) const {
        const auto first = u16(at), second = u16(at + 2);
        if (!first || !second) return std::nullopt;
        return m_bigEndian ? (quint32(*first) << 16) | *second : (quint32(*second) << 16) | *first;
    }

private:
    [[nodiscard]] quint8 byte(qint64 at) const { return static_cast<quint8>(m_data[at]); }

    QByteArrayView m_data;
    bool m_bigEndian;
};

std::optional<int> orientationFromTiff(QByteArrayView tiff) {
    if (tiff.size() < 8) return std::nullopt;
    bool bigEndian = false;
    if (tiff.startsWith("MM")) {
        bigEndian = true;
    } else if (!tiff.startsWith("II")) {
        return std::nullopt;
    }
    const TiffReader reader(tiff, bigEndian);
    if (reader.u16(2) != 42) return std::nullopt;
    const auto ifd0 = reader.u32(4);
    const auto count = ifd0 ? reader.u16(*ifd0) : std::nullopt;
    if (!count) return std::nullopt;

    for (qint64 i = 0; i < *count; ++i) {
        const qint64 entry = qint64(*ifd0) + 2 + i * kIfdEntrySize;
        const auto tag = reader.u16(entry);
        if (!tag) return std::nullopt; // the directory runs past the data
        if (*tag != kOrientationTag) continue;
        const auto type = reader.u16(entry + 2);
        const auto valueCount = reader.u32(entry + 4);
        if (!type || !valueCount || *valueCount < 1) return std::nullopt;
        // The value sits left-aligned in the entry's 4-byte value field.
        std::optional<quint32> value;
        if (*type == kTypeShort) {
            if (const auto v = reader.u16(entry + 8)) value = *v;
        } else if (*type == kTypeLong) {
            value = reader.u32(entry + 8);
        }
        if (!value || *value < 1 || *value > 8) return std::nullopt;
        return int(*value);
    }
    return std::nullopt;
}

quint8 at(QByteArrayView data, qsizetype i) { return static_cast<quint8>(data[i]); }

bool standsAlone(quint8 marker) {
    // Markers without a length field: TEM, the restart markers and a stray start-of-image.
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

} // namespace

std::optional<int> jpegExifOrientation(QByteArrayView jpeg) {
    if (jpeg.size() < 4 || at(jpeg, 0) != kMarkerStart || at(jpeg, 1) != kStartOfImage) return std::nullopt;

    qsizetype pos = 2;
    while (pos < jpeg.size()) {
        if (at(jpeg, pos) != kMarkerStart) return std::nullopt; // not a marker where one must be
        // Any number of 0xFF fill bytes may precede the marker code.
        while (pos < jpeg.size() && at(jpeg, pos) == kMarkerStart)
            ++pos;
        if (pos >= jpeg.size()) return std::nullopt;
        const quint8 marker = at(jpeg, pos++);
        if (marker == kStartOfScan || marker == kEndOfImage) return std::nullopt; // metadata comes before
        if (standsAlone(marker)) continue;
        if (pos + 2 > jpeg.size()) return std::nullopt;
        const qsizetype length = (qsizetype(at(jpeg, pos)) << 8) | at(jpeg, pos + 1);
        if (length < 2) return std::nullopt;
        if (marker == kApp1) {
            // A segment cut short by a partial read is still searched, only as far as the bytes go.
            const QByteArrayView segment = jpeg.sliced(pos + 2, std::min(length - 2, jpeg.size() - pos - 2));
            static constexpr char kExifHeader[] = {'E', 'x', 'i', 'f', '\0', '\0'};
            const QByteArrayView header(kExifHeader, sizeof kExifHeader);
            // Other APP1 blocks (XMP) share the marker; skip them and keep looking.
            if (segment.startsWith(header)) return orientationFromTiff(segment.sliced(header.size()));
        }
        pos += length;
    }
    return std::nullopt;
}

} // namespace tesra::files
