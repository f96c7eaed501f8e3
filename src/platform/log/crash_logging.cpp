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

// Categories whose every line belongs in the log, not only on stderr: the repair of a damaged store works on its own
// thread long after the start, and what it did (or could not do) is known nowhere else. Their warnings are error
// entries, their other lines plain ones.
constexpr const char* kLoggedCategories[] = {"tesra.store.repair"};

bool loggedCategory(const char* category) {
    if (!category) return false;
    for (const char* logged : kLoggedCategories) {
        if (qstrcmp(category, logged) == 0) return true;
    }
    return false;
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && !t_writing) {
        t_writing = true;
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        const bool named = !category.isEmpty() && category != QLatin1String("default");
        appendCrash(message, currentStackTrace(2), named ? std::optional(category) : std::nullopt);
        t_writing = false;
    } else if ((type == QtWarningMsg || type == QtInfoMsg) && !t_writing && loggedCategory(context.category)) {
        t_writing = true;
        const QString category = QString::fromLatin1(context.category);
        if (type == QtWarningMsg)
            appendError(message, category);
        else
            appendSyncLog(message, category);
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
