// Conversions between Value and Qt's own dynamic types, for host-channel arguments and results.
#include "util/json/json_value.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <algorithm>

namespace tesra::json {

namespace {

// Converts element by element. The callers pass fromVariant or fromJson as the converter, and
// since those call back into this helper for nested lists, the whole tree is converted
// recursively.
template <typename List, typename Convert>
Array arrayOf(const List& list, Convert convert) {
    Array items;
    items.reserve(list.size());
    for (const auto& item : list)
        items.append(convert(item));
    return items;
}

// QVariantMap and QJsonObject both iterate in sorted key order, which is the order the Object gets.
template <typename Map, typename Convert>
Object objectOf(const Map& map, Convert convert) {
    QList<std::pair<QString, Value>> entries;
    entries.reserve(map.size());
    for (auto it = map.begin(); it != map.end(); ++it)
        entries.emplace_back(it.key(), convert(it.value()));
    // Handing over the finished list leaves the key check to Object's constructor, which hashes
    // large lists, instead of paying for a scan in set on every member.
    return Object(std::move(entries));
}

} // namespace

// Picks the conversion by the variant's exact stored type, not by what it could be converted to,
// so the text "1" stays a String and a whole double such as 2.0 stays a Double.
Value Value::fromVariant(const QVariant& variant) {
    switch (variant.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    case QMetaType::Bool:
        return variant.toBool();
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // The signed types and the narrower unsigned ones listed here all fit in a signed 64-bit
        // integer, so nothing can wrap.
        return variant.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Has to stay unsigned so that Value's integer constructor sees the true size:
        // 18446744073709551615 becomes a Double, whereas a signed read would turn it into -1.
        return variant.toULongLong();
    case QMetaType::Float:
    case QMetaType::Double:
        return variant.toDouble();
    case QMetaType::QString:
        return variant.toString();
    case QMetaType::QStringList:
        return variant.toStringList();
    case QMetaType::QVariantList:
        return arrayOf(variant.toList(), &Value::fromVariant);
    case QMetaType::QVariantMap:
        return objectOf(variant.toMap(), &Value::fromVariant);
    case QMetaType::QVariantHash: {
        // A hash has no order of its own; sorted keys at least make the text repeatable.
        const QVariantHash hash = variant.toHash();
        QStringList keys = hash.keys();
        // QString's less-than compares code units, so a hash and a QVariantMap with the same
        // members give Objects in the same order.
        std::sort(keys.begin(), keys.end());
        QList<std::pair<QString, Value>> entries;
        entries.reserve(keys.size());
        for (const QString& key : keys)
            entries.emplace_back(key, fromVariant(hash.value(key)));
        return Object(std::move(entries));
    }
    case QMetaType::QJsonValue:
        return fromJson(variant.toJsonValue());
    case QMetaType::QJsonObject:
        // QJsonObject, like QJsonArray below, converts implicitly to QJsonValue, so fromJson
        // serves all three Qt JSON types.
        return fromJson(variant.toJsonObject());
    case QMetaType::QJsonArray:
        return fromJson(variant.toJsonArray());
    default:
        // Takes two steps: Qt first reduces the type to a QJsonValue, then fromJson reads that. A
        // QUrl, for example, arrives as a String.
        return fromJson(QJsonValue::fromVariant(variant));
    }
}

// Each case calls the strict accessor matching the type just tested, so none of them can throw.
// Arrays and objects recurse through their members.
QVariant Value::toVariant() const {
    switch (type()) {
    case Type::Null:
        return {};
    case Type::Bool:
        return toBool();
    case Type::Int:
        // Stored as qlonglong, the variant reports the LongLong type, which fromVariant maps back
        // to Int.
        return QVariant(qlonglong(toInt()));
    case Type::Double:
        return toDouble();
    case Type::String:
        return toString();
    case Type::Array: {
        QVariantList list;
        list.reserve(toArray().size());
        for (const Value& item : toArray())
            list.append(item.toVariant());
        return list;
    }
    case Type::Object: {
        QVariantMap map;
        for (const auto& [key, member] : toObject().entries())
            map.insert(key, member.toVariant());
        return map;
    }
    }
    return {};
}

Value Value::fromJson(const QJsonValue& json) {
    switch (json.type()) {
    case QJsonValue::Null:
    // Undefined, which Qt returns for a missing member, is folded into null because Value has no
    // separate state for it.
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return json.toBool();
    case QJsonValue::Double: {
        // Qt keeps integers it read as integers internally and hands them out as qlonglong here.
        const QVariant number = json.toVariant();
        if (number.typeId() == QMetaType::LongLong) return number.toLongLong();
        return json.toDouble();
    }
    case QJsonValue::String:
        return json.toString();
    case QJsonValue::Array:
        return arrayOf(json.toArray(), &Value::fromJson);
    case QJsonValue::Object:
        return objectOf(json.toObject(), &Value::fromJson);
    }
    // Reached just for a type outside the enum; the cases above all return.
    return {};
}

} // namespace tesra::json
