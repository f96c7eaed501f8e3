#include "platform/log/crash_logging.h"

#include "platform/log/app_log.h"
#include "platform/log/error_guard.h"
#include "platform/log/stack_trace.h"

#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace tesra::platform {
namespace {

std::atomic<bool> g_installed{false};
QtMessageHandler g_previousMessageHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

// Set while a message is being written, so a message raised by the writing itself is not logged again.
thread_local bool t_writing = false;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && !t_writing) {
        t_writing = true;
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        const bool named = !category.isEmpty() && category != QLatin1String("default");
        appendCrash(message, currentStackTrace(2), named ? std::optional(category) : std::nullopt);
        t_writing = false;
    }
    if (g_previousMessageHandler) {
        g_previousMessageHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

[[noreturn]] void onTerminate() {
    const std::exception_ptr error = std::current_exception();
    appendCrash(error ? errorText(error) : QStringLiteral("terminate called without an active exception"),
                currentStackTrace(2));
    if (g_previousTerminate) g_previousTerminate();
    std::abort();
}

} // namespace

bool initCrashLogging() {
    if (g_installed.exchange(true)) return false;
    AppLog::process().rotateIfNeeded();
    g_previousMessageHandler = qInstallMessageHandler(&onQtMessage);
    g_previousTerminate = std::set_terminate(&onTerminate);
    return true;
}

} // namespace tesra::platform
