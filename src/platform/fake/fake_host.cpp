/*
 * Plays the native host for the code under test. Each pair of channel and method has at most one
 * script, and scripting it again replaces the earlier one. A call is recorded first, then its
 * script decides whether the coroutine returns a value, throws a ChannelError or waits. A script
 * is not used up by a call, and the waiting modes need a running event loop.
 */
#include "platform/fake/fake_host.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QObject>
#include <QTimer>

namespace tesra::platform {
namespace {

// Never signalled: an awaiting call ends only by its time-out.
class Silence final : public QObject {
    Q_OBJECT
public:
    Q_SIGNAL void never();
};

} // namespace

void FakeHost::answer(const QString& channel, const QString& method, QVariant value) {
    m_scripts.insert(key(channel, method), Script{.mode = Mode::Value, .value = std::move(value)});
}

void FakeHost::answerWith(const QString& channel, const QString& method, std::function<QVariant(const QVariant&)> fn) {
    // The function runs at each call with that call's arguments, not when it is scripted.
    m_scripts.insert(key(channel, method), Script{.mode = Mode::Function, .fn = std::move(fn)});
}

void FakeHost::fail(const QString& channel, const QString& method, const QString& code) {
    m_scripts.insert(key(channel, method), Script{.mode = Mode::Fail, .code = code});
}

void FakeHost::hang(const QString& channel, const QString& method) {
    m_scripts.insert(key(channel, method), Script{.mode = Mode::Hang});
}

void FakeHost::answerAfter(const QString& channel, const QString& method, QVariant value,
                           std::chrono::milliseconds delay) {
    m_scripts.insert(key(channel, method), Script{.mode = Mode::Delayed, .value = std::move(value), .delay = delay});
}

void FakeHost::forget(const QString& channel, const QString& method) { m_scripts.remove(key(channel, method)); }

QList<FakeHost::Call> FakeHost::callsTo(const QString& channel, const QString& method) const {
    QList<Call> out;
    for (const Call& c : m_calls) {
        // An empty method matches every method of the channel.
        if (c.channel == channel && (method.isEmpty() || c.method == method)) out.append(c);
    }
    return out;
}

QCoro::Task<QVariant> FakeHost::invoke(QString channel, QString method, QVariant arguments,
                                       std::optional<std::chrono::milliseconds> timeout) {
    // Recorded before the lookup, so a call that then fails still shows up.
    m_calls.append(Call{channel, method, arguments});
    const auto it = m_scripts.constFind(key(channel, method));
    if (it == m_scripts.constEnd()) {
        throw ChannelError(QStringLiteral("unimplemented"),
                           QStringLiteral("No handler for method %1 on channel %2").arg(method, channel));
    }
    // A copy, because the test may change the scripts while this coroutine waits, which would
    // leave the iterator dangling.
    const Script script = *it;
    switch (script.mode) {
    case Mode::Value:
        co_return script.value;
    case Mode::Function:
        co_return script.fn(arguments);
    case Mode::Fail:
        throw ChannelError(script.code, QStringLiteral("%1.%2 failed").arg(channel, method));
    case Mode::Hang:
        break;
    case Mode::Delayed: {
        // A caller that bounds its wait gives up first when the answer would come later.
        const bool late = timeout && *timeout < script.delay;
        QTimer timer;
        timer.setSingleShot(true);
        // With a delay of 80 ms, a limit of 50 waits 50 and then throws the time-out below; a
        // limit of 80 or none waits 80 and answers.
        timer.start(late ? *timeout : script.delay);
        co_await timer;
        if (!late) co_return script.value;
        break;
    }
    }
    if (script.mode == Mode::Hang) {
        Silence silence;
        // Without a limit the wait lasts a day, so a test that forgets its time-out appears to
        // hang here.
        co_await qCoro(&silence, &Silence::never, timeout.value_or(std::chrono::hours(24)));
    }
    throw ChannelError(QStringLiteral("timeout"), QStringLiteral("No answer from %1.%2 in time").arg(channel, method));
}

} // namespace tesra::platform

#include "fake_host.moc"
