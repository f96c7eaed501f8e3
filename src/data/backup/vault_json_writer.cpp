#include "data/backup/vault_json_writer.h"

namespace tesra::backup {

namespace {
constexpr QByteArrayView kClose = "]}";
}

VaultJsonWriter::VaultJsonWriter(const QString& exportedAt, const QString& device) {
    const json::Object head{{QStringLiteral("version"), 1},
                            {QStringLiteral("exported_at"), exportedAt},
                            {QStringLiteral("device"), device},
                            {QStringLiteral("items"), json::Array{}}};
    m_bytes = json::writeUtf8(json::Value(head));
    m_bytes.chop(kClose.size()); // reopen the empty items array
}

void VaultJsonWriter::append(const json::Object& item) {
    if (m_count++ > 0) m_bytes += ',';
    m_bytes += json::writeUtf8(json::Value(item));
}

QByteArray VaultJsonWriter::finish() {
    m_bytes += kClose;
    return std::exchange(m_bytes, QByteArray());
}

} // namespace tesra::backup
