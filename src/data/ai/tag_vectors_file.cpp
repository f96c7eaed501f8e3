/*
 * Loads and stores one JSON object at a fixed path; read() turns its failures into none and
 * write() passes on the writer's result.
 */
#include "data/ai/tag_vectors_file.h"

#include "util/files/atomic_write.h"

#include <QFile>
#include <QLoggingCategory>

namespace tesra::ai {
namespace {
Q_LOGGING_CATEGORY(lcTagVectors, "tesra.ai")
} // namespace

std::optional<json::Object> TagVectorsFile::read() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const std::optional<json::Value> decoded = json::tryParse(file.readAll());
    // A file that cannot be opened returns quietly above; only content that is not a JSON object
    // is logged.
    if (!decoded || !decoded->isObject()) {
        qCWarning(lcTagVectors) << "unreadable" << m_path;
        return std::nullopt;
    }
    return decoded->toObject();
}

bool TagVectorsFile::write(const json::Object& answer) const {
    return files::writeFileAtomically(m_path, json::writeUtf8(answer));
}

} // namespace tesra::ai
