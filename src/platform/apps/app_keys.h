#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace tesra::platform {

// This application's own bundle identifier: the frontmost application is never "us" for ranking or tags.
inline constexpr auto kOwnBundleId = "app.tesra.desktop";

// The short lower-case key that names an application across the system (app context of personal ranking,
// the capture blocklist, the source-application tag), from its bundle identifier and name.
[[nodiscard]] std::optional<QString> macAppKey(const QString& bundleId, const QString& name);
// The tag a new capture gets for the application it came from; none for system applications.
[[nodiscard]] std::optional<QString> foregroundAppTagFrom(const std::optional<QString>& key);
// Keys that never become a source tag and never show among running applications.
[[nodiscard]] const QSet<QString>& systemAppKeys();

} // namespace tesra::platform
