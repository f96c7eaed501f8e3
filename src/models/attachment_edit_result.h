#pragma once

#include "models/enum_names.h"

namespace tesra::models {

// The outcome of editing an item's attachments.
enum class AttachmentEditResult {
    ok,
    tooLarge,          // the new bundle would exceed the item size limit
    bundleUnavailable, // the current bundle could not be read, or the new one not written
    unsupported,       // not a text item, or the item is gone
};

inline constexpr EnumNames<AttachmentEditResult, 4> kAttachmentEditResultNames{
    u"AttachmentEditResult", {u"ok", u"tooLarge", u"bundleUnavailable", u"unsupported"}};

[[nodiscard]] inline QString debugText(AttachmentEditResult result) {
    return kAttachmentEditResultNames.debugTextOf(result);
}

} // namespace tesra::models
