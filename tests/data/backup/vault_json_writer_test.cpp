#include "data/backup/vault_json_writer.h"

#include <gtest/gtest.h>

namespace tesra::backup {
namespace {

// Written piece by piece, the text must be exactly what the JSON writer gives for the whole object: readers
// of backups and exports see one compact object either way.
TEST(VaultJsonWriter, GivesTheSameBytesAsWritingTheWholeObject) {
    const json::Array cases[] = {
        {},
        {json::Object{{"uid", "a"}}},
        {json::Object{{"uid", "ü \"quoted\" \n"}, {"tags", json::Array{"x", "y"}}}, json::Object{{"uid", "b"}},
         json::Object{{"rich", json::Object{{"h", 1}}}}},
    };
    for (const json::Array& items : cases) {
        SCOPED_TRACE(items.size());
        VaultJsonWriter writer(QStringLiteral("2025-01-02T03:04:05.000Z"), QStringLiteral("Zoë's Mac"));
        for (const json::Value& item : items)
            writer.append(item.toObject());
        EXPECT_EQ(writer.count(), items.size());
        const json::Object whole{
            {"version", 1}, {"exported_at", "2025-01-02T03:04:05.000Z"}, {"device", "Zoë's Mac"}, {"items", items}};
        EXPECT_EQ(writer.finish(), json::writeUtf8(json::Value(whole)));
    }
}

} // namespace
} // namespace tesra::backup
