#pragma once

#include <QWidget>

namespace tesra::ui::settings {

// A QR code of a text, drawn dark on a light card at a fixed square size so it scans in either colour set.
class QrCodeView final : public QWidget {
    Q_OBJECT
public:
    QrCodeView(const QString& text, int size, QWidget* parent = nullptr);

    // The modules of the code, row by row (true: dark); empty when the text cannot be encoded.
    [[nodiscard]] const QList<QList<bool>>& modules() const { return m_modules; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QList<bool>> m_modules;
};

} // namespace tesra::ui::settings
