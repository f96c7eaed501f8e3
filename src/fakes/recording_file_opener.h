#pragma once

#include "models/files/file_opener.h"

#include <QList>

namespace tesra::files {

// Stands in for the desktop's file opener in tests, tools and benchmarks: remembers every request and answers
// `succeeds`.
class RecordingFileOpener final : public FileOpener {
public:
    struct Request {
        QString path;
        std::optional<QString> mimeHint;
        friend bool operator==(const Request&, const Request&) = default;
    };

    bool succeeds = true;
    QList<Request> requests;

    [[nodiscard]] bool open(const QString& path, const std::optional<QString>& mimeHint) override {
        requests.append(Request{.path = path, .mimeHint = mimeHint});
        return succeeds;
    }
};

} // namespace tesra::files
