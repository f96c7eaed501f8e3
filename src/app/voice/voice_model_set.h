#pragma once

#include <QString>

#include <optional>

namespace tesra::app {

// How many bytes of the voice worker's model set its first setup still has to download: the files its manifest
// ("models.json" in `resourceRoot`, the worker's folder) names that neither the set shipped beside it
// (`resourceRoot`/models) nor the model folder the worker fills (`modelFolder`) holds at their full size. None
// when the manifest cannot be read. Sizes only: the worker checks each file's digest before it uses it.
[[nodiscard]] std::optional<qint64> modelBytesToDownload(const QString& resourceRoot, const QString& modelFolder);

} // namespace tesra::app
