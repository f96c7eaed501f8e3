#pragma once

#include "platform/channel/host_channels.h"

#include <QHash>
#include <QList>

#include <functional>

namespace tesra::platform {

// A scriptable stand-in for the native host, for tests. Every call is recorded; each channel method
// answers what the test scripted: a value, a function of the arguments, a host error, or no answer at all
// (so the caller's time-out fires). An unscripted method fails like a host without a handler.
class FakeHost final : public HostChannels {
public:
    struct Call {
        QString channel;
        QString method;
        QVariant arguments;
    };

    void answer(const QString& channel, const QString& method, QVariant value);
    void answerWith(const QString& channel, const QString& method, std::function<QVariant(const QVariant&)> fn);
    void fail(const QString& channel, const QString& method, const QString& code = QStringLiteral("error"));
    void hang(const QString& channel, const QString& method);
    // Answers `value`, but only after `delay` of real time (for callers that bound their wait).
    void answerAfter(const QString& channel, const QString& method, QVariant value, std::chrono::milliseconds delay);
    void forget(const QString& channel, const QString& method);

    [[nodiscard]] const QList<Call>& calls() const { return m_calls; }
    [[nodiscard]] QList<Call> callsTo(const QString& channel, const QString& method = {}) const;
    void clearCalls() { m_calls.clear(); }

    QCoro::Task<QVariant> invoke(QString channel, QString method, QVariant arguments = {},
                                 std::optional<std::chrono::milliseconds> timeout = {}) override;

private:
    enum class Mode { Value, Function, Fail, Hang, Delayed };
    struct Script {
        Mode mode = Mode::Value;
        QVariant value;
        std::function<QVariant(const QVariant&)> fn;
        QString code;
        std::chrono::milliseconds delay{0};
    };
    static QString key(const QString& channel, const QString& method) { return channel + u'#' + method; }
    QHash<QString, Script> m_scripts;
    QList<Call> m_calls;
};

} // namespace tesra::platform
