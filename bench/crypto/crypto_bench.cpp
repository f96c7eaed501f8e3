// Costs of the vault's key derivation and sealing. The derivation runs once per unlock or passphrase change
// (and on a worker thread); sealing and opening run per item and per blob during sync.
#include "crypto/secure_random.h"
#include "crypto/tesra_crypto.h"

#include <benchmark/benchmark.h>

namespace {

using tesra::crypto::SecretBytes;
using tesra::crypto::SecureRandom;
using tesra::crypto::TesraCrypto;

// The salt is drawn once, before the loop, so each iteration derives from the same passphrase and
// salt and only the derivation is timed.
void BM_DeriveKek(benchmark::State& state) {
    const QByteArray salt = SecureRandom::bytes(16);
    for (auto _ : state)
        benchmark::DoNotOptimize(TesraCrypto::deriveKek(QStringLiteral("correct horse battery"), salt));
}
// With real time, the wall clock rather than the thread's CPU time sets the iteration count.
BENCHMARK(BM_DeriveKek)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SealBlob(benchmark::State& state) {
    const SecretBytes key = SecureRandom::secretBytes(32);
    const QByteArray plain = SecureRandom::bytes(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(TesraCrypto::sealBlobSync(key, QStringLiteral("blob"), plain));
    // Set after the loop, once the iteration count is final: 10 iterations at 1 << 20 report 10
    // MiB of plaintext.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SealBlob)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20);

void BM_OpenBlob(benchmark::State& state) {
    const SecretBytes key = SecureRandom::secretBytes(32);
    // Sealed once outside the timed loop, with the key and name the loop opens it with, so sealing
    // stays out of the result.
    const QByteArray sealed =
        TesraCrypto::sealBlobSync(key, QStringLiteral("blob"), SecureRandom::bytes(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TesraCrypto::openBlobSync(key, QStringLiteral("blob"), sealed));
    // Counts the plaintext size, not sealed.size(), so the rate compares directly with BM_SealBlob
    // at the same argument.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenBlob)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20);

tesra::json::Object itemPayload() {
    return tesra::json::Object{
        {"uid", "6f1c2a4e-8a7b-4c3d-9e0f-1a2b3c4d5e6f"}, {"kind", "string"},         {"content", QString(400, u'x')},
        {"tags", tesra::json::Array{"url", "work"}},     {"created_at", 1765700000}, {"promoted", true}};
}

// Times a full round trip, sealing and opening together, so the result is not the cost of either
// alone.
void BM_SealOpenItemEnvelope(benchmark::State& state) {
    const SecretBytes key = SecureRandom::secretBytes(32);
    const QString uid = QStringLiteral("6f1c2a4e-8a7b-4c3d-9e0f-1a2b3c4d5e6f");
    const tesra::json::Object payload = itemPayload();
    for (auto _ : state) {
        tesra::json::Object record = TesraCrypto::sealTesraPayloadSync(key, uid, payload);
        // The opener takes no uid argument, unlike the sealer, so the record has to carry it.
        record.set(QStringLiteral("uid"), uid);
        benchmark::DoNotOptimize(TesraCrypto::openTesraPayloadSync(key, record));
    }
}
BENCHMARK(BM_SealOpenItemEnvelope);

} // namespace
