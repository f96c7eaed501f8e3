#pragma once

#include <QTimer>
#include <QWidget>

namespace tesra::platform::linux_host {

// The small recording indicator at the bottom centre of the active screen: a frameless, always-on-top window
// that never takes focus (typing stays in the application being dictated into). While recording a dot
// pulses with the input level; while the take is transcribed a spinner turns.
class VoiceOverlay final : public QWidget {
    Q_OBJECT
public:
    enum class Phase { hidden, recording, processing };
    static constexpr QSize kSize{120, 36};

    VoiceOverlay();

    void setPhase(Phase phase);
    void setLevel(double level);
    [[nodiscard]] Phase phase() const { return m_phase; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    Phase m_phase = Phase::hidden;
    double m_level = 0;
    int m_spin = 0;
    QTimer m_spinner;
};

} // namespace tesra::platform::linux_host
