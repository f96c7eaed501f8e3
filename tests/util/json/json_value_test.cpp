/*
 * Pins down the JSON value type through its public calls: how C++ values turn into it, how strict
 * and lenient reads treat a wrong type, how objects order their members, and how values cross to
 * and from Qt's variant and JSON types. Each test builds its own values, so the tests share no
 * state and need no order. Many expectations go through the type's own equality, which tells an
 * integer from a whole double and one member order from another, so they check more than the
 * amounts shown.
 */
#include "util/json/json_value.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <gtest/gtest.h>

#include <limits>

namespace tesra::json {
namespace {

TEST(JsonValue, TellsIntegersFromWholeDoubles) {
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_TRUE(parse(QByteArray("1")).isInt());
    EXPECT_TRUE(parse(QByteArray("1.0")).isDouble());
    // 1e2 has an exponent and so counts as a double, which is written 100.0. A round trip may
    // change the spelling of a number but not its kind.
    EXPECT_EQ(write(parse(QByteArray("[1,1.0,1e2]"))), QStringLiteral("[1,1.0,100.0]"));
    // Unsigned values past the signed range must not wrap to negative numbers.
    EXPECT_EQ(Value(std::numeric_limits<quint64>::max()), Value(18446744073709551615.0));
    // An unsigned value that fits the signed range stays an integer, while the maximum above
    // becomes a double.
    EXPECT_EQ(Value(quint64(7)), Value(7));
    // Conversions that a looser overload set would route to bool.
    EXPECT_EQ(Value(u"x"), Value("x"));
    EXPECT_EQ(Value(QStringView(u"x")), Value("x"));
    EXPECT_EQ(Value(1.5f), Value(1.5));
    EXPECT_EQ(Value(qsizetype(3)), Value(3));
    // An empty optional becomes null, not the default of its type.
    EXPECT_EQ(Value(std::optional<int>()), Value());
    EXPECT_EQ(Value(std::optional<QString>(QStringLiteral("x"))), Value("x"));
}

TEST(JsonValue, StrictAccessorsThrowOnOtherTypes) {
    EXPECT_EQ(Value(2.0).toInt(), 2);
    // -2^63 is the lowest qint64 and exact as a double, so the lower bound is inclusive.
    EXPECT_EQ(Value(-9223372036854775808.0).toInt(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(Value(3).toDouble(), 3.0);
    EXPECT_THROW((void)Value(2.5).toInt(), TypeError);
    // 2^63 is one past the largest qint64. Converting that largest value to double rounds it up to
    // 2^63, so a check for "greater than max" done in doubles would let this one through.
    EXPECT_THROW((void)Value(9223372036854775808.0).toInt(), TypeError);
    // NaN fails every ordered comparison, so a test for "too low or too high" alone would not
    // catch it.
    EXPECT_THROW((void)Value(std::numeric_limits<double>::quiet_NaN()).toInt(), TypeError);
    EXPECT_THROW((void)Value("1").toInt(), TypeError);
    EXPECT_THROW((void)Value(1).toString(), TypeError);
    EXPECT_THROW((void)Value().toBool(), TypeError);
    EXPECT_THROW((void)Value(Object{}).toArray(), TypeError);
    EXPECT_THROW((void)Value(Array{}).toObject(), TypeError);
}

TEST(JsonValue, LenientAccessorsFallBack) {
    // 2.5 is not cut to 2: a double that is not whole counts as the wrong type and gives the
    // fallback.
    EXPECT_EQ(Value(2.5).intOr(7), 7);
    EXPECT_EQ(Value(4.0).intOr(7), 4);
    EXPECT_EQ(Value("4").intOr(7), 7);
    EXPECT_EQ(Value(4).doubleOr(1.5), 4.0);
    EXPECT_EQ(Value(true).doubleOr(1.5), 1.5);
    EXPECT_EQ(Value(1).boolOr(true), true);
    EXPECT_EQ(Value(false).boolOr(true), false);
    EXPECT_EQ(Value(1).stringOr(QStringLiteral("d")), QStringLiteral("d"));
    // The number and the null are dropped, not turned into text, so the list can be shorter than
    // the array.
    EXPECT_EQ(Value(Array{"a", 1, Value(), "b"}).stringListOr(), QStringList({"a", "b"}));
    EXPECT_EQ(Value("a").stringListOr(), QStringList());

    // Lookups chain without checks in between: a missing key, an index out of range and a lookup
    // on the wrong type each give null.
    const Value v = Object{{"a", Array{10, 20}}};
    EXPECT_EQ(v.value("a").at(1), Value(20));
    EXPECT_EQ(v.value("a").at(2), Value());
    EXPECT_EQ(v.value("a").at(-1), Value());
    EXPECT_EQ(v.value("missing"), Value());
    EXPECT_EQ(v.at(0), Value());
    EXPECT_EQ(Value(1).value("a"), Value());
}

TEST(JsonObject, KeepsInsertionOrderAndReplacesInPlace) {
    Object o{{"z", 1}, {"a", 2}};
    o.set("m", 3).set("z", "new");
    EXPECT_EQ(o.keys(), QStringList({"z", "a", "m"}));
    EXPECT_EQ(write(o), QStringLiteral(R"({"z":"new","a":2,"m":3})"));
    EXPECT_TRUE(o.contains("a"));
    ASSERT_NE(o.find("m"), nullptr);
    EXPECT_EQ(*o.find("m"), Value(3));
    EXPECT_EQ(o.find("nope"), nullptr);
    EXPECT_EQ(o.value("nope"), Value());

    EXPECT_TRUE(o.remove("a"));
    EXPECT_FALSE(o.remove("a"));
    // Removal forgets the place of a key, so setting it again appends it after "m".
    o.set("a", 4);
    EXPECT_EQ(o.keys(), QStringList({"z", "m", "a"}));

    // Same members in another order write other text, so they are different objects.
    EXPECT_NE(Object({{"a", 1}, {"b", 2}}), Object({{"b", 2}, {"a", 1}}));
    // A repeated key in the list acts like set(): the last value wins, and the first position
    // stays.
    EXPECT_EQ(Object({{"a", 1}, {"b", 2}, {"a", 3}}), Object({{"a", 3}, {"b", 2}}));
}

TEST(JsonValue, ConvertsToAndFromQVariant) {
    const Value v = Object{{"n", 1},
                           {"d", 1.5},
                           {"s", "x"},
                           {"b", true},
                           {"nil", Value()},
                           {"list", Array{1, "two", Array{}}},
                           {"obj", Object{{"k", 2}}}};
    const QVariant variant = v.toVariant();
    const QVariantMap map = variant.toMap();
    EXPECT_EQ(map.value("n").typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value("d").typeId(), QMetaType::Double);
    // A missing key would give an invalid QVariant too; "nil" in the key list below shows that the
    // member itself is kept.
    EXPECT_FALSE(map.value("nil").isValid());
    EXPECT_EQ(map.value("list").toList().size(), 3);
    // A QVariantMap sorts its keys, so only the members survive, not their order.
    const Object back = Value::fromVariant(variant).toObject();
    EXPECT_EQ(back.keys(), QStringList({"b", "d", "list", "n", "nil", "obj", "s"}));
    // Members are compared by key, since comparing the whole objects would fail on their order.
    for (const auto& [key, member] : v.toObject().entries()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(back.value(key), member);
    }

    EXPECT_EQ(Value::fromVariant(QVariant()), Value());
    EXPECT_EQ(Value::fromVariant(QVariant(int(5))), Value(5));
    EXPECT_EQ(Value::fromVariant(QVariant(5u)), Value(5));
    EXPECT_EQ(Value::fromVariant(QVariant(2.0f)), Value(2.0));
    EXPECT_EQ(Value::fromVariant(QStringList({"a", "b"})), Value(Array{"a", "b"}));
    // A hash has no fixed order, yet object equality depends on order, so this holds only if the
    // conversion sorts the keys.
    EXPECT_EQ(Value::fromVariant(QVariantHash{{"b", 1}, {"a", 2}}), Value(Object{{"a", 2}, {"b", 1}}));
}

TEST(JsonValue, ConvertsFromQJsonValueKeepingIntegers) {
    const QJsonDocument doc = QJsonDocument::fromJson(R"({"i":3,"d":2.5,"w":2.0,"a":[null,"s",false]})");
    const Value v = Value::fromJson(QJsonValue(doc.object()));
    // QJsonValue reports one Double type for both kinds of number, so the conversion has to look
    // beyond that type to keep 3 an integer.
    EXPECT_TRUE(v.value("i").isInt());
    EXPECT_EQ(v.value("i"), Value(3));
    EXPECT_EQ(v.value("d"), Value(2.5));
    EXPECT_EQ(v.value("a"), Value(Array{Value(), "s", false}));
}

} // namespace
} // namespace tesra::json
