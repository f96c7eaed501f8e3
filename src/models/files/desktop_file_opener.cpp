#include "models/files/desktop_file_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace tesra::files {

bool DesktopFileOpener::open(const QString& path, const std::optional<QString>& mimeHint) {
    // The desktop picks the application from the file itself; the hint has nowhere to go.
    Q_UNUSED(mimeHint);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace tesra::files
