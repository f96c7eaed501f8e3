#pragma once

#include "platform/channel/host_channels.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace tesra::platform {

// One host call that never throws: the answer (which may be a null QVariant), or none when the call
// failed for any reason (no handler, host error, time-out). The failure is logged with the method name.
[[nodiscard]] QCoro::Task<std::optional<QVariant>> tryInvoke(HostChannels& host, QString channel, QString method,
                                                             QVariant arguments = {},
                                                             std::optional<std::chrono::milliseconds> timeout = {});

// Typed reads of a host answer; a null or wrongly typed answer gives none.
[[nodiscard]] std::optional<bool> answerBool(const std::optional<QVariant>& answer);
[[nodiscard]] std::optional<qint64> answerInt(const std::optional<QVariant>& answer);
[[nodiscard]] std::optional<QString> answerText(const QVariant& value);
[[nodiscard]] bool isNullAnswer(const std::optional<QVariant>& answer);

} // namespace tesra::platform
