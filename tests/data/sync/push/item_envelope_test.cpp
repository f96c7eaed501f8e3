#include "data/sync/push/item_envelope.h"

#include "crypto/tesra_crypto.h"
#include "data/sync/jobs/sync_jobs.h"

#include "support/full_item.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace tesra;
using crypto::TesraCrypto;

namespace {

const crypto::SecretBytes kKey(QByteArray(32, 'k'));

// What crosses the wire: the envelope as text, and its payload as the other desktop opens it.
models::Tesra acrossTheWire(const models::Tesra& item) {
    const json::Object sent =
        sync::itemEnvelope(item, TesraCrypto::sealTesraPayloadSync(kKey, item.uid, sync::itemPayload(item)));
    const json::Object received = json::parse(json::write(sent)).toObject();
    const auto payload = TesraCrypto::openTesraPayloadSync(kKey, received);
    if (!payload) throw std::runtime_error("the envelope did not open");
    return sync::tesraFromEnvelope(received, *payload, models::Kind::string);
}

// The sealed payload of test::itemWithEveryField as this version writes it. Both desktops hash this text for the
// version digest, so its keys keep this order.
constexpr const char* kEveryFieldPayload =
    R"({"kind":"file","source":"voice","device":"Studio desktop","mime":"application/pdf","filename":"figures.pdf",)"
    R"("tags":["finance","dictation","slack"],"user_tags":["q3","board"],"title":"Q3 figures",)"
    R"("note":"send before Friday","content":"quarterly figures, final","preview":"quarterly figures",)"
    R"("rich":{"h":%1,"html":"<b>quarterly</b> figures","rtf":"e1xydGYxIHF1YXJ0ZXJseX0="},)"
    R"("voice":{"mode":"dictation","duration_ms":5400},)"
    R"("attachments":[{"id":"att1","name":"appendix.txt","mime":"text/plain","size":12}],)"
    R"("color":"teal","checklist":["eggs",true]})";

} // namespace

TEST(ItemEnvelope, AnItemWithEveryFieldComesBackWholeOnTheOtherDesktop) {
    const models::Tesra full = test::itemWithEveryField();
    EXPECT_EQ(acrossTheWire(full), full);
    // Unset fields stay unset, and the reader's defaults are not mistaken for values.
    const models::Tesra bare{.uid = QStringLiteral("bare"), .createdAt = 5, .updatedAt = 6};
    EXPECT_EQ(acrossTheWire(bare), bare);
}

// The other way: what another desktop pushed is read into an item that, pushed again unchanged, sends the same
// payload and envelope, its unknown keys included.
TEST(ItemEnvelope, APulledPayloadWithEveryKeyIsPushedBackAsItCame) {
    const models::Tesra full = test::itemWithEveryField();
    const QString text = QString::fromLatin1(kEveryFieldPayload).arg(full.rich->h());
    EXPECT_EQ(json::write(sync::itemPayload(full)), text);

    const json::Object pulledPayload = json::parse(text).toObject();
    const json::Object pulledEnvelope{{QStringLiteral("v"), 1},
                                      {QStringLiteral("uid"), full.uid},
                                      {QStringLiteral("created_at"), full.createdAt},
                                      {QStringLiteral("updated_at"), full.updatedAt},
                                      {QStringLiteral("byte_size"), full.byteSize},
                                      {QStringLiteral("promoted"), true},
                                      {QStringLiteral("blob_key"), *full.blobKey},
                                      {QStringLiteral("n"), QStringLiteral("nonce")},
                                      {QStringLiteral("ct"), QStringLiteral("ciphertext")}};
    const models::Tesra read = sync::tesraFromEnvelope(pulledEnvelope, pulledPayload, models::Kind::string);
    EXPECT_EQ(read, full);
    EXPECT_EQ(sync::itemPayload(read), pulledPayload);
    EXPECT_EQ(sync::itemEnvelope(read, pulledEnvelope), pulledEnvelope);
}
