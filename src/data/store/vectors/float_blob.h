#pragma once

#include <QByteArray>
#include <QList>

namespace tesra::store {

// The stored form of an embedding: IEEE 754 single-precision components in little-endian byte order, one
// after another, 4 bytes each, no header. Components given in double precision are rounded to single.
[[nodiscard]] QByteArray floatBlob(const QList<double>& components);

// The first `dim` components of a blob. A blob shorter than 4 x `dim` bytes gives only the whole
// components it holds: a damaged row must never make us read past its end.
[[nodiscard]] QList<float> floatsFromBlob(const char* data, qsizetype bytes, qsizetype dim);
[[nodiscard]] QList<double> doublesFromBlob(const QByteArray& blob, qsizetype dim);

} // namespace tesra::store
