#pragma once

#include "models/tesra.h"

#include <QByteArray>

namespace tesra::sync {

// Times are whole seconds, so two devices can change one item within the same second and each hold its own
// version under the same "updated_at". Which of such versions stands must not depend on the order the server
// and the devices saw them in, or the devices never agree: every device ranks them by this digest of what
// the version holds (every field the item envelope carries apart from its times and sealing), the same bytes
// wherever it is computed.
[[nodiscard]] QByteArray versionDigest(const models::Tesra& item);

// Whether `pulled`, of the same second as `local`, is the version that stands. Equal versions do not outrank
// each other.
[[nodiscard]] bool outranks(const models::Tesra& pulled, const models::Tesra& local);

} // namespace tesra::sync
