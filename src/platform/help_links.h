#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tesra::platform {

// A help key that is not in the table: a programming error in the screen that names it.
class HelpKeyError : public std::invalid_argument {
public:
    explicit HelpKeyError(const QString& key);
    [[nodiscard]] static QString argumentName() { return QStringLiteral("key"); }
    [[nodiscard]] const QString& invalidValue() const { return m_key; }

private:
    QString m_key;
};

// The base address of the help pages, fixed when the application is built (TESRA_HELP_BASE_URL).
[[nodiscard]] QString helpBaseUrl();

// The full address of the help page of `key` ("find.search" → base + "/help/search"). Keys are matched
// exactly, case included. Throws HelpKeyError for a key that is not in the table.
[[nodiscard]] QString helpUrl(const QString& key);

// Every help key, in table order.
[[nodiscard]] QStringList helpKeys();

} // namespace tesra::platform
