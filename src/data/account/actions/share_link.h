#pragma once

#include <QString>

#include <stdexcept>

namespace tesra::account {

// A created share link: the key travels in the fragment, never to the server.
struct ShareLink {
    QString url;
    qint64 expiresAt = 0;
    bool oneView = false;
};

// A share-link failure; what() is the sentence the share dialog shows.
class ShareException : public std::runtime_error {
public:
    explicit ShareException(const QString& sentence) : std::runtime_error(sentence.toStdString()) {}
};

} // namespace tesra::account
