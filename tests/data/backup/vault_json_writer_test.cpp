#include "data/backup/vault_json_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tesra::backup {
namespace {

// Written piece by piece, the text must be exactly what the JSON writer gives for the whole object: readers
// of backups and exports see one compact object either way.
TEST(VaultJsonWriter, GivesTheSameBytesAsWritingTheWholeObject) {
    // Enough text that the writer keeps it in several pieces, with items falling across their edges.
    json::Array large;
    for (int i = 0; i < 700; ++i)
        large.append(json::Object{{"uid", QString::number(i)}, {"content", QString(3001 + i % 7, QChar(u'é'))}});
    const json::Array cases[] = {
        large,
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

// What the writer gives is read back whole, and the readers take no more than the bound: a text that would pass it
// is refused while it is built, never written to be refused at restore.
TEST(VaultJsonWriter, RefusesAnItemThatWouldTakeTheTextPastItsBound) {
    const json::Array items{json::Object{{"uid", "a"}}, json::Object{{"uid", "b"}, {"content", QString(500, u'x')}}};
    VaultJsonWriter unbounded(QStringLiteral("t"), QStringLiteral("d"));
    for (const json::Value& item : items)
        unbounded.append(item.toObject());
    const qint64 exact = unbounded.finish().size();

    VaultJsonWriter fits(QStringLiteral("t"), QStringLiteral("d"), exact);
    for (const json::Value& item : items)
        fits.append(item.toObject());
    EXPECT_EQ(fits.finish().size(), exact);

    VaultJsonWriter tooSmall(QStringLiteral("t"), QStringLiteral("d"), exact - 1);
    tooSmall.append(items[0].toObject());
    EXPECT_THROW(tooSmall.append(items[1].toObject()), std::length_error);
    EXPECT_EQ(tooSmall.count(), 1);
    EXPECT_EQ(json::parse(tooSmall.finish()).toObject().value("items").toArray().size(), 1);
}

} // namespace
} // namespace tesra::backup
