/*
 * Encodes a text into a grid of dark and light modules once, in the constructor, and paints that
 * grid scaled to the widget.
 */
#include "ui/settings/qr_code_view.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace tesra::ui::settings {

QrCodeView::QrCodeView(const QString& text, int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets libqrencode pick the smallest symbol that fits. It returns null on failure,
    // which leaves m_modules empty and the card blank.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) return;
    for (int y = 0; y < code->width; ++y) {
        QList<bool> row;
        row.reserve(code->width);
        // Bit 0 of each byte is the module's colour; the higher bits hold other information and
        // are masked off.
        for (int x = 0; x < code->width; ++x)
            row.append(code->data[y * code->width + x] & 1);
        m_modules.append(std::move(row));
    }
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_modules.isEmpty()) return;
    const int count = int(m_modules.size());
    const qreal quiet = 4; // modules of light margin on each side
    // With 21 modules and a width of 290, a module is 290 / 29 = 10 pixels, and the code spans 40
    // to 250.
    const qreal module = width() / (count + 2 * quiet);
    for (int y = 0; y < count; ++y) {
        for (int x = 0; x < count; ++x) {
            if (m_modules[y][x])
                p.fillRect(QRectF((x + quiet) * module, (y + quiet) * module, module, module), Qt::black);
        }
    }
}

} // namespace tesra::ui::settings
