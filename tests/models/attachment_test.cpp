/*
 * Checks attachments on their way to JSON and back. Writing fixes the key order; reading a list
 * forgives a value of the wrong shape, while reading one attachment is strict about the types of
 * its fields.
 */
#include "models/attachment.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::models;

TEST(Attachment, WritesMimeOnlyWhenSetInKeyOrder) {
    const QList<Attachment> list{
        Attachment{.id = QStringLiteral("1"),
                   .name = QStringLiteral("a.pdf"),
                   .mime = QStringLiteral("application/pdf"),
                   .size = 10},
        Attachment{.id = QStringLiteral("2"), .name = QStringLiteral("b"), .size = 0},
    };
    // A missing mime leaves its key out, but a size of 0 is still written.
    EXPECT_EQ(json::write(Attachment::listToJson(list)),
              QStringLiteral(R"([{"id":"1","name":"a.pdf","mime":"application/pdf","size":10},)"
                             R"({"id":"2","name":"b","size":0}])"));
    // The list is read back from JSON held as text inside a value, so listFrom accepts that form
    // as well as a real array.
    EXPECT_EQ(Attachment::listFrom(json::Value(json::write(Attachment::listToJson(list)))), list);
}

TEST(Attachment, ListFromIsLenientAboutShapeOnly) {
    struct Case {
        const char* name;
        json::Value value;
        qsizetype count;
    };
    // A value that is not a list gives an empty list. Text is parsed once only: a text that holds
    // another text is not opened again. Elements that are not objects are skipped, which leaves 1
    // of the 2 in the last case.
    const Case cases[] = {
        {"null", json::Value(), 0},
        {"empty text", json::Value(QString()), 0},
        {"object text", json::Value(QStringLiteral(R"({"id":"x"})")), 0},
        {"text holding a text", json::Value(QStringLiteral(R"("[]")")), 0},
        {"number", json::Value(3), 0},
        {"array with a number and an object", json::parse(QStringLiteral(R"([5,{"id":"x"}])")), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Attachment::listFrom(c.value).size(), c.count);
    }
    // Leniency ends at text that is not JSON at all: it throws instead of reading as empty.
    EXPECT_THROW((void)Attachment::listFrom(json::Value(QStringLiteral("not json"))), json::ParseError);
}

TEST(Attachment, FromJsonDefaultsAndTypeErrors) {
    // A missing name becomes "file" and a size of 2.7 is cut to 2.
    const Attachment read = Attachment::fromJson(json::parse(QStringLiteral(R"({"id":"x","size":2.7})")).toObject());
    EXPECT_EQ(read, (Attachment{.id = QStringLiteral("x"), .name = QStringLiteral("file"), .size = 2}));
    // The id has no default, so its absence is an error. 1e40 is a number but does not fit the
    // size field, and is refused like a wrong type.
    for (const char* text : {R"({"name":"a"})", R"({"id":1})", R"({"id":"x","size":"3"})", R"({"id":"x","name":3})",
                             R"({"id":"x","size":1e40})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)Attachment::fromJson(json::parse(QString::fromUtf8(text)).toObject()), json::TypeError);
    }
}
