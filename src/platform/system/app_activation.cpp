/*
 * Turns each request into one call on a named host channel and reduces the reply to a bool.
 * Arguments travel as a map built before the call, and the coroutine resumes once tryInvoke has
 * finished. A reply that yields no bool reads as false, so callers need only one fallback path.
 * The toast is the exception, because there a null reply counts as success.
 */
#include "platform/system/app_activation.h"

#include "platform/channel/channel_call.h"

namespace tesra::platform {

// The answer is dropped, so a caller cannot tell whether the host acted on the request.
QCoro::Task<void> AppActivation::activateApp() {
    co_await tryInvoke(m_host, QString::fromLatin1(kChannel), QString::fromLatin1("activate"));
}

QCoro::Task<bool> AppActivation::presentWindow(bool activate) {
    QVariantMap arguments; // outside the co_await: GCC 12 rejects initializer lists there
    arguments.insert(QStringLiteral("activate"), activate);
    const auto answer = co_await tryInvoke(m_host, QString::fromLatin1(kChannel), QStringLiteral("present"), arguments);
    co_return answerBool(answer).value_or(false);
}

QCoro::Task<bool> AppActivation::dismissWindow() {
    const auto answer = co_await tryInvoke(m_host, QString::fromLatin1(kChannel), QString::fromLatin1("dismiss"));
    co_return answerBool(answer).value_or(false);
}

QCoro::Task<bool> LoginItem::isLaunchAtStartupEnabled() {
    const auto answer = co_await tryInvoke(m_host, QString::fromLatin1(kChannel), QString::fromLatin1("get"));
    co_return answerBool(answer).value_or(false);
}

QCoro::Task<bool> LoginItem::setLaunchAtStartup(bool enable) {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("enable"), enable);
    const auto answer = co_await tryInvoke(m_host, QString::fromLatin1(kChannel), QStringLiteral("set"), arguments);
    co_return answerBool(answer).value_or(false);
}

// The sound travels as an asset path for the host to play; no audio data passes through here.
QCoro::Task<bool> HostFeedback::playPromotionSound() {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("asset"), QString::fromLatin1(kPromotionSound));
    const auto answer =
        co_await tryInvoke(m_host, QString::fromLatin1(kSoundChannel), QStringLiteral("play"), arguments);
    co_return answerBool(answer).value_or(false);
}

QCoro::Task<bool> HostFeedback::showNativeGemToast() {
    const auto answer =
        co_await tryInvoke(m_host, QString::fromLatin1(kToastChannel), QString::fromLatin1("showGemToast"));
    // No answer at all is the failure case, kept apart from a null answer, which is tested next.
    if (!answer) co_return false;
    if (isNullAnswer(answer)) co_return true;
    co_return answerBool(answer).value_or(false);
}

} // namespace tesra::platform
