/*
 * Builds, reads, writes and checks rich bodies. Both capture and fromJson go through create, which
 * drops empty flavours, and then measure the encoded JSON against the size limit; create itself
 * does not check the size. The fingerprint taken from the plain text at capture is stored with the
 * flavours, and forPlain later hashes the current text and compares the two.
 */
#include "models/rich_body.h"

#include "models/json_fields.h"
#include "util/text/utf8_bytes.h"

namespace tesra::models {

quint32 richFingerprint(QStringView text) {
    quint32 hash = 2'166'136'261u;
    text::forEachUtf8Byte(text, [&](uchar byte) {
        // The xor must come before the multiplication; swapping them gives other hashes, and
        // stored fingerprints would no longer match.
        hash ^= byte;
        hash *= 16'777'619u; // unsigned arithmetic wraps modulo 2^32
    });
    return hash;
}

std::optional<RichBody> RichBody::create(quint32 h, std::optional<QString> html, std::optional<QByteArray> rtf) {
    if (html && html->isEmpty()) html.reset();
    if (rtf && rtf->isEmpty()) rtf.reset();
    if (!html && !rtf) return std::nullopt;
    return RichBody(h, std::move(html), std::move(rtf));
}

std::optional<RichBody> RichBody::capture(const std::optional<QString>& html, QStringView plain,
                                          const std::optional<QByteArray>& rtf) {
    // Fingerprinted only when there is a rich flavour to keep: the plain text may be a hundred megabytes.
    if ((!html || html->isEmpty()) && (!rtf || rtf->isEmpty())) return std::nullopt;
    const quint32 h = richFingerprint(plain);
    const auto full = create(h, html, rtf);
    if (!full) return std::nullopt;
    // The limit applies to the JSON text, where RTF grows by a third as Base64: 196,608 bytes of
    // RTF already take 262,144 characters, so with the keys around them they no longer fit.
    if (full->encodedLength() <= kRichBodyLimit) return full;
    // With a single flavour there is nothing left to drop.
    if (!full->html() || !full->rtf()) return std::nullopt;
    // Has a value, because the check above proved the HTML present and not empty.
    auto htmlOnly = create(h, html, std::nullopt);
    if (htmlOnly->encodedLength() <= kRichBodyLimit) return htmlOnly;
    return std::nullopt;
}

std::optional<RichBody> RichBody::fromJson(const json::Value& value) {
    if (value.isNull()) return std::nullopt;
    std::optional<json::Value> decoded = value;
    // A string is parsed once; if its content is again a string, the object check below refuses
    // it.
    if (value.isString()) decoded = json::tryParse(value.toString());
    if (!decoded || !decoded->isObject()) return std::nullopt;
    const json::Object& object = decoded->toObject();

    const json::Value h = object.value(QStringLiteral("h"));
    if (!h.isNumber()) return std::nullopt;
    // A fingerprint outside the unsigned 32-bit range was never made by us; do not let it wrap into one.
    const auto wholeH = wholeNumber(h);
    // Without the upper bound, 4294967296 would become fingerprint 0 in the cast below.
    if (!wholeH || *wholeH < 0 || *wholeH > 0xFFFF'FFFFLL) return std::nullopt;

    const json::Value html = object.value(QStringLiteral("html"));
    const json::Value rtf = object.value(QStringLiteral("rtf"));
    // A flavour of a wrong type refuses the whole body, even if the other one is good.
    if ((!html.isNull() && !html.isString()) || (!rtf.isNull() && !rtf.isString())) return std::nullopt;
    std::optional<QByteArray> rtfBytes;
    if (rtf.isString()) {
        // A character outside Latin-1 becomes '?', which is not Base64 either, so it fails here too.
        auto result =
            QByteArray::fromBase64Encoding(rtf.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!result) return std::nullopt;
        rtfBytes = *result;
    }
    auto body = create(quint32(*wholeH), html.isString() ? std::optional(html.toString()) : std::nullopt, rtfBytes);
    if (!body || body->encodedLength() > kRichBodyLimit) return std::nullopt;
    return body;
}

json::Object RichBody::toJson() const {
    json::Object object{{QStringLiteral("h"), qint64(m_h)}};
    if (m_html) object.set(QStringLiteral("html"), *m_html);
    if (m_rtf) object.set(QStringLiteral("rtf"), QString::fromLatin1(m_rtf->toBase64()));
    return object;
}

qint64 RichBody::encodedLength() const { return json::writeUtf8(toJson()).size(); }

std::optional<RichBody> RichBody::forPlain(const std::optional<QString>& plain) const {
    // An absent plain text never matches, while an empty one is hashed like any other.
    if (plain && richFingerprint(*plain) == m_h) return *this;
    return std::nullopt;
}

} // namespace tesra::models
