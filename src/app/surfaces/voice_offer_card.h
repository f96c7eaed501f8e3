#pragma once

#include "app/neighbours/shell_screens.h"

#include <QWidget>

namespace tesra::app {

// The one-time offer of dictation, laid over the whole window: a scrim with a card that only reports the
// choice. It covers the widget it is put in and follows that widget's size, so the card is laid out for the
// window it is in (the small picker) rather than for the one it was made in. While it shows it has the window's
// keys: Escape answers "Not now", and nothing reaches the picker under it (the search box keeps the focus there,
// so the offer takes the keys ahead of the picker: it is made after it).
class VoiceOfferCard final : public QWidget {
    Q_OBJECT
public:
    explicit VoiceOfferCard(VoiceOfferArgs args, QWidget* parent = nullptr);
    ~VoiceOfferCard() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // True when a key aimed at `watched` was taken.
    bool takeKey(QObject* watched, QEvent* event);

    VoiceOfferArgs m_args;
};

} // namespace tesra::app
