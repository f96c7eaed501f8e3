#pragma once

#include <QStringView>

namespace tesra::tagging {

// True when the text holds "<!DOCTYPE html" or an element: an opening tag <name> or <name attributes...>
// with a closing </name> (same name, any letter case) somewhere after it. This is what the case-insensitive
// pattern <!DOCTYPE html|<([a-z][\w-]*)(\s[^>]*)?>[\s\S]*?</\1> finds, but in one linear pass: run as a
// pattern it rescans to the end of the text from every unclosed tag, which freezes on a large paste of
// C++ templates or an HTML fragment whose first tag never closes.
[[nodiscard]] bool hasHtmlElement(QStringView text);

} // namespace tesra::tagging
