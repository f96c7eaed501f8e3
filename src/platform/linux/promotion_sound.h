#pragma once

#include <QString>
#include <QStringList>

namespace tesra::platform::linux_host {

// Plays the bundled promotion sound with the desktop's command-line player (PulseAudio, PipeWire or ALSA),
// started detached so a slow audio server never holds the UI.
class PromotionSound {
public:
    static constexpr auto kAsset = "assets/sounds/tesra-sound.wav";

    // `searchRoots` are the folders the asset path is tried under, in order.
    explicit PromotionSound(QStringList searchRoots);

    // False when the asset or a player is missing, or the player cannot be started.
    [[nodiscard]] bool play() const;
    // Where the asset lies; empty when it is in none of the roots.
    [[nodiscard]] QString assetPath() const;

private:
    QStringList m_roots;
};

// The application's folder and its ../share/tesra.
[[nodiscard]] QStringList defaultSoundRoots();

} // namespace tesra::platform::linux_host
