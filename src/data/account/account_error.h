#pragma once

#include <QString>

#include <stdexcept>

namespace tesra::account {

// A failure of a sign-in, connect or account action that the user is meant to read: what() is the sentence
// the screen shows unchanged. It never carries a password, token, code or key.
class AccountError : public std::runtime_error {
public:
    explicit AccountError(const QString& sentence) : std::runtime_error(sentence.toStdString()) {}
    [[nodiscard]] QString sentence() const { return QString::fromUtf8(what()); }
};

} // namespace tesra::account
