// The JSON reader and the item record read from JSON (backups, exports, sync payloads and the legacy item
// file all hold it): the text the writer makes of what the reader took reads back to the same text, and an item read
// from JSON reads back the same from its own JSON.
#include "fuzz_input.h"
#include "models/tesra.h"
#include "util/json/json_value.h"

namespace {

using namespace tesra;

void item(const json::Value& value) {
    if (!value.isObject()) return;
    std::optional<models::Tesra> read;
    try {
        read = models::Tesra::fromJson(value.toObject());
    } catch (const std::exception&) {
        return; // a refused entry is skipped by every reader
    }
    const models::Tesra again = models::Tesra::fromJson(read->toJson());
    if (!(again == *read)) fuzz::fail("an item does not read back from its own JSON", json::write(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return -1;
    const QByteArray utf8 = fuzz::bytes(data, size);
    const std::optional<json::Value> value = json::tryParse(utf8);
    (void)json::tryParse(QStringView(QString::fromUtf8(utf8)));
    if (!value) return 0;
    const QByteArray written = json::writeUtf8(*value);
    const std::optional<json::Value> back = json::tryParse(written);
    if (!back) fuzz::fail("the writer's text does not parse", QString::fromUtf8(written));
    // Non-finite doubles are written as null, so the writer's text, not the value, is what must come back.
    if (json::writeUtf8(*back) != written)
        fuzz::fail("a value does not read back from its own text", QString::fromUtf8(written));
    item(*value);
    if (value->isArray())
        for (const json::Value& element : value->toArray())
            item(element);
    return 0;
}
