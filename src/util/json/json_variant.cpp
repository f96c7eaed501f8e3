// Conversions between Value and Qt's own dynamic types, for host-channel arguments and results.
#include "util/json/json_value.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <algorithm>

namespace tesra::json {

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
        return variant.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return variant.toULongLong();
    case QMetaType::Float:
    case QMetaType::Double:
        return variant.toDouble();
    case QMetaType::QString:
        return variant.toString();
    case QMetaType::QStringList:
        return variant.toStringList();
    case QMetaType::QVariantList: {
        const QVariantList list = variant.toList();
        Array items;
        items.reserve(list.size());
        for (const QVariant& item : list)
            items.append(fromVariant(item));
        return items;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = variant.toMap();
        QList<std::pair<QString, Value>> entries;
        entries.reserve(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.emplace_back(it.key(), fromVariant(it.value()));
        return Object(std::move(entries));
    }
    case QMetaType::QVariantHash: {
        // A hash has no order of its own; sorted keys at least make the text repeatable.
        const QVariantHash hash = variant.toHash();
        QStringList keys = hash.keys();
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
        return fromJson(variant.toJsonObject());
    case QMetaType::QJsonArray:
        return fromJson(variant.toJsonArray());
    default:
        return fromJson(QJsonValue::fromVariant(variant));
    }
}

QVariant Value::toVariant() const {
    switch (type()) {
    case Type::Null:
        return {};
    case Type::Bool:
        return toBool();
    case Type::Int:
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
    case QJsonValue::Array: {
        const QJsonArray array = json.toArray();
        Array items;
        items.reserve(array.size());
        for (const QJsonValue& item : array)
            items.append(fromJson(item));
        return items;
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        QList<std::pair<QString, Value>> entries;
        entries.reserve(object.size());
        for (auto it = object.begin(); it != object.end(); ++it)
            entries.emplace_back(it.key(), fromJson(it.value()));
        return Object(std::move(entries));
    }
    }
    return {};
}

} // namespace tesra::json
