#include "models/tesra_fields.h"

#include "support/full_item.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::models;

namespace {

// The value one field writes of an item, alone.
json::Object written(const TesraField& field, const Tesra& item) {
    json::Object object;
    field.write(item, object, field.name);
    return object;
}

} // namespace

// Each name is a JSON key, a column and a payload or envelope key at once; the payload's places are its key order,
// which both desktops hash.
TEST(TesraFields, EachFieldHasOneNameItsWriterReaderAndOnePayloadPlace) {
    QSet<QString> names;
    QList<int> places;
    for (const TesraField& field : tesraFields()) {
        SCOPED_TRACE(field.name.toStdString());
        EXPECT_FALSE(field.name.isEmpty());
        EXPECT_FALSE(names.contains(field.name));
        names.insert(field.name);
        EXPECT_TRUE(field.write && field.read);
        EXPECT_EQ(field.payloadPlace.has_value(), field.sync == FieldSync::payload);
        if (field.payloadPlace) places.append(*field.payloadPlace);
    }
    std::sort(places.begin(), places.end());
    for (int i = 0; i < places.size(); ++i)
        EXPECT_EQ(places[i], i);
    QStringList payloadOrder;
    for (const TesraField* field : tesraPayloadFields())
        payloadOrder.append(field->name);
    EXPECT_EQ(payloadOrder, (QStringList{"kind", "source", "device", "mime", "filename", "tags", "user_tags", "title",
                                         "note", "content", "preview", "rich", "voice", "attachments"}));
}

// The round trips below compare whole items; they catch a dropped field only if the item sets it.
TEST(TesraFields, TheItemWithEveryFieldSetsEachOneAndEachReadsBackAlone) {
    const Tesra full = test::itemWithEveryField();
    for (const TesraField& field : tesraFields()) {
        SCOPED_TRACE(field.name.toStdString());
        const json::Object value = written(field, full);
        EXPECT_NE(value, written(field, Tesra{}));
        Tesra read;
        field.read(value, field.name, read);
        EXPECT_EQ(written(field, read), value);
    }
}

TEST(TesraJson, AnItemWithEveryFieldComesBackWholeExceptTheAccountsUnknownKeys) {
    const Tesra full = test::itemWithEveryField();
    const json::Object object = full.toJson();
    EXPECT_FALSE(object.contains(QStringLiteral("unknown_payload")));
    Tesra expected = full;
    expected.unknownPayload = {};
    EXPECT_EQ(Tesra::fromJson(json::parse(json::write(object)).toObject()), expected);
}
