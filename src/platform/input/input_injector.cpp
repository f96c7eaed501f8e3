#include "platform/input/input_injector.h"

#include "platform/channel/channel_call.h"

namespace tesra::platform {

namespace {
const QString kInput = QString::fromLatin1(InputInjector::kChannel);
}

QCoro::Task<bool> InputInjector::inputInjectionAvailable(bool prompt) {
    // Built before the co_await: GCC 12 miscompiles initializer lists inside a co_await expression.
    QVariantMap arguments;
    arguments.insert(QStringLiteral("prompt"), prompt);
    const auto answer = co_await tryInvoke(m_host, kInput, QStringLiteral("accessibilityTrusted"), arguments);
    co_return answerBool(answer).value_or(false);
}

QCoro::Task<void> InputInjector::request(QString method) { co_await tryInvoke(m_host, kInput, std::move(method)); }

QCoro::Task<void> InputInjector::sendPaste() { return request(QString::fromLatin1("sendPaste")); }

QCoro::Task<bool> InputInjector::sendPasteChordSafe() {
    const auto answer = co_await tryInvoke(m_host, kInput, QString::fromLatin1("sendPasteChordSafe"));
    co_return answer.has_value();
}

QCoro::Task<void> InputInjector::sendCopyChordSafe() { return request(QString::fromLatin1("sendCopyChordSafe")); }

QCoro::Task<void> InputInjector::openInputPermissionSettings() {
    return request(QString::fromLatin1("openAccessibilitySettings"));
}

} // namespace tesra::platform
