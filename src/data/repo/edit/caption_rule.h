#pragma once

#include "models/tesra.h"

namespace tesra::repo {

// Whether keeping an item in the Vault should send it through analysis again for a caption: only kept items
// while "Describe items" is on; a photo whose title is a placeholder, or a text without a title unless it was
// kept in bulk (switching auto-vault on must not queue the whole history for captions).
[[nodiscard]] bool shouldRequeueForLabel(const models::Tesra& item, bool bulk, bool describeItems);

} // namespace tesra::repo
