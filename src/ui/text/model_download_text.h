#pragma once

#include <QString>

#include <optional>

namespace tesra::ui {

// What turning voice on downloads, in the words of the Voice pane's switch and of the offer card. `bytes` is what
// the first setup still has to fetch: 0 when the build ships the whole model set (nothing is downloaded then), none
// when that is not known.
[[nodiscard]] QString voiceSetupNote(std::optional<qint64> bytes);
[[nodiscard]] QString voiceOfferDownloadNote(std::optional<qint64> bytes);

} // namespace tesra::ui
