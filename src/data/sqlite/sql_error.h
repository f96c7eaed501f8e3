#pragma once

#include <QString>

#include <stdexcept>

namespace tesra::sql {

// A failed SQLite call: the primary and extended result codes and SQLite's message.
class SqlError : public std::runtime_error {
public:
    SqlError(int code, int extendedCode, const QString& message);
    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] int extendedCode() const { return m_extended; }
    // The statement was stopped by Database::interrupt(), not failed by what it asked.
    [[nodiscard]] bool isInterrupt() const;

private:
    int m_code;
    int m_extended;
};

} // namespace tesra::sql
