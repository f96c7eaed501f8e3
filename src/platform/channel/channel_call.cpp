/*
 * Turns a throwing host call into an optional answer and reads answers strictly by their stored
 * type. Callers await tryInvoke first, then pass the result to isNullAnswer or a typed read.
 */
#include "platform/channel/channel_call.h"

#include <QLoggingCategory>

namespace tesra::platform {

Q_LOGGING_CATEGORY(lcChannels, "tesra.channels")

QCoro::Task<std::optional<QVariant>> tryInvoke(HostChannels& host, QString channel, QString method, QVariant arguments,
                                               std::optional<std::chrono::milliseconds> timeout) {
    try {
        co_return co_await host.invoke(channel, method, std::move(arguments), timeout);
    } catch (const ChannelError& e) {
        // ChannelError derives from std::exception, so it must be caught first to be logged with
        // its code and at the lower level.
        qCInfo(lcChannels) << channel << method << "failed:" << e.code();
    } catch (const std::exception& e) {
        qCWarning(lcChannels) << channel << method << "failed:" << e.what();
    }
    co_return std::nullopt;
}

bool isNullAnswer(const std::optional<QVariant>& answer) { return !answer || !answer->isValid() || answer->isNull(); }

std::optional<bool> answerBool(const std::optional<QVariant>& answer) {
    // No conversion is made: an integer 1 gives none, not true.
    if (isNullAnswer(answer) || answer->typeId() != QMetaType::Bool) return std::nullopt;
    return answer->toBool();
}

std::optional<qint64> answerInt(const std::optional<QVariant>& answer) {
    if (isNullAnswer(answer)) return std::nullopt;
    switch (answer->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return answer->toLongLong();
    // Doubles and numeric text end here too, so "5" is not read as 5.
    default:
        return std::nullopt;
    }
}

std::optional<QString> answerText(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

} // namespace tesra::platform
