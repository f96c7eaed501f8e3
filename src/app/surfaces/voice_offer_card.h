#pragma once

#include "app/neighbours/shell_screens.h"

#include <QWidget>

namespace tesra::app {

// The one-time offer of dictation, laid over the whole window: a scrim with a card that only reports the
// choice. It covers the widget it is put in and follows that widget's size, so the card is laid out for the
// window it is in (the small picker) rather than for the one it was made in.
class VoiceOfferCard final : public QWidget {
    Q_OBJECT
public:
    explicit VoiceOfferCard(VoiceOfferArgs args, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    VoiceOfferArgs m_args;
};

} // namespace tesra::app
