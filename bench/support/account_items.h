#pragma once

// The generated history (gen_history.py) as the items of an account, for the benchmarks that load or sync one:
// TESRA_BENCH_DATA names the folder holding items-<count>.json.
#include "crypto/secret_bytes.h"
#include "crypto/tesra_crypto.h"
#include "data/sync/push/item_envelope.h"
#include "models/tesra.h"
#include "util/json/json_value.h"

#include <QFile>
#include <QList>

namespace tesra::bench {

// The generator's texts as items a second apart, every tenth in the Vault; empty when the file is missing.
inline QList<models::Tesra> accountItems(int count) {
    QList<models::Tesra> out;
    QFile file(qEnvironmentVariable("TESRA_BENCH_DATA") + QStringLiteral("/items-%1.json").arg(count));
    if (!file.open(QIODevice::ReadOnly)) return out;
    const auto parsed = json::tryParse(file.readAll());
    if (!parsed || !parsed->isArray()) return out;
    const QStringList texts = parsed->stringListOr();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        models::Tesra item;
        item.uid = QStringLiteral("bench-%1").arg(i, 5, 10, QChar(u'0'));
        item.createdAt = item.updatedAt = 1'700'000'000 + i;
        item.promoted = i % 10 == 0;
        item.content = texts[i];
        item.preview = texts[i].left(120);
        item.byteSize = texts[i].toUtf8().size();
        out.append(item);
    }
    return out;
}

// The items as the account server keeps them: envelopes sealed under `key`.
inline QList<json::Object> sealedEnvelopes(const QList<models::Tesra>& items, const crypto::SecretBytes& key) {
    QList<json::Object> out;
    out.reserve(items.size());
    for (const models::Tesra& item : items)
        out.append(sync::itemEnvelope(
            item, crypto::TesraCrypto::sealTesraPayloadSync(key, item.uid, sync::itemPayload(item))));
    return out;
}

} // namespace tesra::bench
