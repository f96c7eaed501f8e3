#pragma once

#include "app/neighbours/shell_screens.h"

#include <QWidget>

namespace tesra::app {

// The one-time offer of dictation, laid over the whole window: a scrim with a card that only reports the
// choice.
class VoiceOfferCard final : public QWidget {
    Q_OBJECT
public:
    explicit VoiceOfferCard(VoiceOfferArgs args, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VoiceOfferArgs m_args;
};

} // namespace tesra::app
