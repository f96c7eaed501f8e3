/*
 * Converts embedding components between double lists and a fixed little-endian byte form, giving
 * the same bytes on any host; doubles come back rounded to single precision because both readers
 * go through floats.
 */
#include "data/store/vectors/float_blob.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace tesra::store {

QByteArray floatBlob(const QList<double>& components) {
    QByteArray blob(components.size() * qsizetype(sizeof(float)), Qt::Uninitialized);
    char* out = blob.data();
    for (const double component : components) {
        const auto single = float(component);
        quint32 bits = 0;
        // Copying the bits avoids reading a float through an integer pointer, which the aliasing
        // rules forbid.
        std::memcpy(&bits, &single, sizeof bits);
        qToLittleEndian(bits, out);
        out += sizeof bits;
    }
    return blob;
}

QList<float> floatsFromBlob(const char* data, qsizetype bytes, qsizetype dim) {
    // With dim 3 and 10 bytes, 10 / 4 allows 2 components, and the last 2 bytes are ignored; a
    // negative dim gives 0.
    const qsizetype count = std::clamp<qsizetype>(dim, 0, bytes / qsizetype(sizeof(float)));
    // Sized exactly: growing an empty list would round its capacity up to the next power of two.
    QList<float> values(count);
    // Leaves before the copy, so a null `data` never reaches memcpy.
    if (count == 0) return values;
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        std::memcpy(values.data(), data, size_t(count) * sizeof(float));
    } else {
        for (qsizetype i = 0; i < count; ++i) {
            const quint32 bits = qFromLittleEndian<quint32>(data + i * qsizetype(sizeof(float)));
            std::memcpy(&values[i], &bits, sizeof bits);
        }
    }
    return values;
}

QList<double> doublesFromBlob(const QByteArray& blob, qsizetype dim) {
    const QList<float> singles = floatsFromBlob(blob.constData(), blob.size(), dim);
    return QList<double>(singles.cbegin(), singles.cend());
}

} // namespace tesra::store
