/*
 * Turns exceptions into error entries of the process's log. runGuarded and the coroutine guard
 * catch what escapes their work and hand it to reportUncaught, which takes the text from
 * errorText. That function rethrows the stored exception, because an exception_ptr can't be
 * inspected in place.
 */
#include "platform/log/error_guard.h"

#include "platform/log/app_log.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tesra::platform {
namespace {

QString typeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(type.name());
}

} // namespace

QString errorText(const std::exception_ptr& error) {
    if (!error) return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return typeName(typeid(e)) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        // Covers thrown values not derived from std::exception: `throw 5` is logged as "int".
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? typeName(*type) : QStringLiteral("unknown error");
    }
}

void reportUncaught(const std::exception_ptr& error, const std::optional<QString>& context) {
    appendError(errorText(error), context);
}

bool runGuarded(const std::function<void()>& work, const std::optional<QString>& context) {
    try {
        work();
        return true;
    } catch (...) {
        reportUncaught(std::current_exception(), context);
        return false;
    }
}

QCoro::Task<bool> guarded(QCoro::Task<void> task, std::optional<QString> context) {
    std::exception_ptr error;
    try {
        co_await std::move(task);
        co_return true;
    } catch (...) {
        error = std::current_exception();
    }
    // `error` keeps the exception alive after its handler has ended.
    reportUncaught(error, context);
    co_return false;
}

} // namespace tesra::platform
