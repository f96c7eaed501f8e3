#pragma once

#include <QString>

namespace tesra::account {

// `text` as a URL query component, the way every Tesra link writes one: letters, digits and "-._~" kept, a
// space as "+", every other byte of its UTF-8 form as "%XX" in upper-case hexadecimal.
[[nodiscard]] QString queryComponent(const QString& text);

} // namespace tesra::account
