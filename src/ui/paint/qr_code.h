#pragma once

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <optional>

namespace tesra::ui {

// The modules of a QR code: the smallest version that holds the bytes, low error correction, 8-bit mode.
struct QrMatrix {
    int size = 0;     // modules per side
    QList<bool> dark; // row by row

    // None when the bytes do not fit any version.
    [[nodiscard]] static std::optional<QrMatrix> encode(const QByteArray& bytes);
    [[nodiscard]] bool at(int x, int y) const { return dark[y * size + x]; }
};

// A QR code of a text (its UTF-8 bytes) in black square modules on a white rounded tile with a quiet margin,
// `side` pixels square whatever the colour set.
class QrCodeView final : public QWidget {
    Q_OBJECT
public:
    QrCodeView(const QString& text, int side, QWidget* parent = nullptr);
    [[nodiscard]] bool valid() const { return m_matrix.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QrMatrix> m_matrix;
};

} // namespace tesra::ui
