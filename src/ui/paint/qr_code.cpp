#include "ui/paint/qr_code.h"

#include "widgets/rounded_box.h"

#include <QPainter>

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace tesra::ui {

std::optional<QrMatrix> QrMatrix::encode(const QByteArray& bytes) {
    const std::unique_ptr<QRinput, decltype(&QRinput_free)> input(QRinput_new2(0, QR_ECLEVEL_L), &QRinput_free);
    if (!input) return std::nullopt;
    // Readers take 8-bit data for Latin-1 or Shift JIS unless told otherwise: text beyond ASCII says UTF-8 (ECI 26).
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) == 0; });
    if (!ascii && QRinput_appendECIheader(input.get(), 26) != 0) return std::nullopt;
    if (QRinput_append(input.get(), QR_MODE_8, int(bytes.size()),
                       reinterpret_cast<const unsigned char*>(bytes.constData())) != 0)
        return std::nullopt;
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeInput(input.get()), &QRcode_free);
    if (!code) return std::nullopt;
    QrMatrix matrix;
    matrix.size = code->width;
    matrix.dark.reserve(qsizetype(code->width) * code->width);
    // The lowest bit of each byte says whether the module is dark.
    for (int i = 0; i < code->width * code->width; ++i)
        matrix.dark.append((code->data[i] & 1) != 0);
    return matrix;
}

QrCodeView::QrCodeView(const QString& text, int side, QWidget* parent)
    : QWidget(parent), m_matrix(QrMatrix::encode(text.toUtf8())) {
    setFixedSize(side, side);
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    widgets::paintRoundedBox(p, rect(), 14, Qt::white);
    if (!m_matrix) return;
    // Four modules of quiet margin on each side, as readers expect, drawn on whole pixels.
    const int modules = m_matrix->size + 8;
    const int cell = std::max(1, width() / modules);
    const int offset = (width() - cell * m_matrix->size) / 2;
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < m_matrix->size; ++y) {
        for (int x = 0; x < m_matrix->size; ++x) {
            if (m_matrix->at(x, y)) p.fillRect(offset + x * cell, offset + y * cell, cell, cell, Qt::black);
        }
    }
}

} // namespace tesra::ui
