#pragma once

#include <QWidget>

namespace tesra::ui::gallery {

// A drawing of the locked-vault screen for the gallery: nothing on it works. With `incorrect` the field turns
// danger-coloured with 8 bullets and says the passphrase was wrong; otherwise it shows 10 bullets on an accent
// edge.
class LockView final : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kIncorrect = "Incorrect passphrase. Try again.";

    explicit LockView(bool incorrect, QWidget* parent = nullptr);

    // The bullets the field shows.
    [[nodiscard]] int bulletCount() const { return m_incorrect ? 8 : 10; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_incorrect;
};

} // namespace tesra::ui::gallery
