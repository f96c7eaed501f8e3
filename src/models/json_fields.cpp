/*
 * Reads typed values out of a JSON object and reports wrong ones by exception. The optional
 * readers look their key up through one helper that turns both a missing key and null into a null
 * pointer, then check the type and convert. The required readers call the optional ones and throw
 * where those give none, so their callers get either a value or a json::TypeError.
 */
#include "models/json_fields.h"

#include <cmath>

namespace tesra::models {

namespace {

const json::Value* present(const json::Object& object, const QString& key) {
    const json::Value* value = object.find(key);
    return value && !value->isNull() ? value : nullptr;
}

[[noreturn]] void wrongType(const QString& key, const char* wanted) {
    throw json::TypeError(QStringLiteral("\"%1\" must be %2").arg(key, QLatin1String(wanted)).toStdString());
}

} // namespace

std::optional<qint64> wholeNumber(const json::Value& value) {
    if (value.isInt()) return value.toInt();
    if (!value.isDouble()) return std::nullopt;
    // Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2.
    const double cut = std::trunc(value.toDouble());
    // 2^63 is exactly representable; every double below it and at or above -2^63 fits in qint64.
    constexpr double kLimit = 9223372036854775808.0;
    // Checked before the cast, which is undefined for a double out of range. NaN compares false
    // with both limits, so it needs the isfinite test.
    if (!std::isfinite(cut) || cut >= kLimit || cut < -kLimit) return std::nullopt;
    return qint64(cut);
}

std::optional<QString> textField(const json::Object& object, const QString& key) {
    const json::Value* value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->isString()) wrongType(key, "a text");
    return value->toString();
}

std::optional<qint64> numberField(const json::Object& object, const QString& key) {
    const json::Value* value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->isNumber()) wrongType(key, "a number");
    const auto number = wholeNumber(*value);
    // The type is already known to be a number, so none here means that it does not fit.
    if (!number) wrongType(key, "a number in the 64-bit range");
    return number;
}

std::optional<bool> boolField(const json::Object& object, const QString& key) {
    const json::Value* value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->isBool()) wrongType(key, "a boolean");
    return value->toBool();
}

QString requiredText(const json::Object& object, const QString& key) {
    auto text = textField(object, key);
    // Only an absent text is refused; an empty one is returned as it is.
    if (!text) wrongType(key, "a text");
    return *text;
}

qint64 requiredNumber(const json::Object& object, const QString& key) {
    const auto number = numberField(object, key);
    if (!number) wrongType(key, "a number");
    return *number;
}

std::optional<QStringList> textListField(const json::Object& object, const QString& key, NonText nonText) {
    const json::Value* value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->isArray()) wrongType(key, "an array of texts");
    QStringList texts;
    for (const json::Value& element : value->toArray()) {
        // With drop, ["a", 1, "b"] gives "a" and "b", and an array without texts gives an empty
        // list rather than none.
        if (element.isString())
            texts.append(element.toString());
        else if (nonText == NonText::reject)
            wrongType(key, "an array of texts");
    }
    return texts;
}

} // namespace tesra::models
