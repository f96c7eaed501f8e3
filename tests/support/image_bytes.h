#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>

namespace tesra::test {

// A picture of one colour encoded in `format` ("PNG", "JPEG", "PPM"...), as an application would copy it.
inline QByteArray imageBytes(const char* format, QSize size = {3, 2}, Qt::GlobalColor colour = Qt::red) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace tesra::test
