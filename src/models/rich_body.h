#pragma once

#include "util/json/json_value.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tesra::models {

// Largest encoded length of a rich body that readers and the capture path accept.
inline constexpr qint64 kRichBodyLimit = 262'144;

// The published 32-bit FNV-1a hash of the text's UTF-8 bytes.
[[nodiscard]] quint32 richFingerprint(QStringView text);

// The HTML and RTF flavours of a copied text, tied by fingerprint to the plain text they belong to, so an
// item whose text was edited later pastes as plain text. Always holds at least one non-empty flavour.
class RichBody {
public:
    // Empty flavours count as absent; none when no flavour remains.
    [[nodiscard]] static std::optional<RichBody> create(quint32 h, std::optional<QString> html,
                                                        std::optional<QByteArray> rtf);
    // The rich body of a fresh capture: HTML and RTF when they fit the limit together, else the HTML alone
    // when it fits, else none.
    [[nodiscard]] static std::optional<RichBody> capture(const std::optional<QString>& html, QStringView plain,
                                                         const std::optional<QByteArray>& rtf);
    // Reads JSON text, an object or null; every malformed, empty or oversized input gives none.
    [[nodiscard]] static std::optional<RichBody> fromJson(const json::Value& value);

    [[nodiscard]] quint32 h() const { return m_h; }
    [[nodiscard]] const std::optional<QString>& html() const { return m_html; }
    [[nodiscard]] const std::optional<QByteArray>& rtf() const { return m_rtf; }

    [[nodiscard]] json::Object toJson() const;
    // UTF-8 length of the compact JSON text of toJson().
    [[nodiscard]] qint64 encodedLength() const;
    // This body while `plain` is the text it was captured with, else none.
    [[nodiscard]] std::optional<RichBody> forPlain(const std::optional<QString>& plain) const;

    friend bool operator==(const RichBody&, const RichBody&) = default;

private:
    RichBody(quint32 h, std::optional<QString> html, std::optional<QByteArray> rtf)
        : m_h(h), m_html(std::move(html)), m_rtf(std::move(rtf)) {}

    quint32 m_h;
    std::optional<QString> m_html;
    std::optional<QByteArray> m_rtf;
};

inline size_t qHash(const RichBody& body, size_t seed = 0) {
    return qHashMulti(seed, body.h(), body.html().value_or(QString()), body.rtf() ? body.rtf()->size() : -1);
}

} // namespace tesra::models
