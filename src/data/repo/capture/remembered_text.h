#pragma once

#include <QByteArray>
#include <QString>

namespace tesra::repo {

// The last text captured or written to the pasteboard, as the capture memory compares the next copy with it. A
// long text is kept as its length and SHA-256 alone: a copy of tens of megabytes held only to be compared would
// keep the program that much larger until the next copy replaced it.
class RememberedText {
public:
    // Texts up to this many characters are kept as they are; comparing them costs no hashing.
    static constexpr qsizetype kKeptWhole = 64 * 1024;

    explicit RememberedText(const QString& text);

    // Whether `text` is the remembered one. A long text is hashed only when its length matches.
    [[nodiscard]] bool matches(const QString& text) const;

private:
    QString m_text;
    qsizetype m_length = 0;
    QByteArray m_digest;
};

} // namespace tesra::repo
