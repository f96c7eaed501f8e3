#pragma once

#include <QByteArray>

#include <optional>

// Bounds of the index's vocabulary around a token, as fts5vocab compares terms: byte by byte.
namespace tesra::store::token_range {

// The first token after every token that starts with `token`; none when its last character is not ASCII (the
// next byte up could then be no character at all).
inline std::optional<QByteArray> pastAllStartingWith(const QByteArray& token) {
    if (token.isEmpty() || quint8(token.back()) >= 0x7f) return std::nullopt;
    QByteArray past = token;
    past.back() = char(past.back() + 1);
    return past;
}

// The last of the tokens before `token`, as a bound the vocabulary compares byte by byte: every token before it is
// at most this, and none after. A bound of `term < token` would be read as `term <= token`, every hit of `token`
// read and then left out by SQLite.
inline QByteArray lastBefore(const QByteArray& token) {
    QByteArray last = token;
    last.back() = char(last.back() - 1);
    // No byte of UTF-8 text is 0xff: whatever follows the lowered byte, the token stays below.
    return last + char(0xff);
}

} // namespace tesra::store::token_range
