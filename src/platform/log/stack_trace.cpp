/*
 * Captures the calling thread's return addresses, has them turned into symbol strings and
 * demangles the function name in each frame where it can.
 */
#include "platform/log/stack_trace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace tesra::platform {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// backtrace_symbols gives "binary(mangled+0x1f) [0x...]"; the mangled part is made readable when it can be.
QString readableFrame(const char* symbol) {
    QString frame = QString::fromLocal8Bit(symbol);
    const qsizetype open = frame.indexOf(u'(');
    const qsizetype plus = frame.indexOf(u'+', open + 1);
    // A frame without a name stays as it is: in "app(+0x1f)" open is 3 and plus is 4, so nothing
    // lies between them.
    if (open < 0 || plus <= open + 1) return frame;
    const QByteArray mangled = frame.mid(open + 1, plus - open - 1).toLocal8Bit();
    int status = 0;
    std::unique_ptr<char, FreeDeleter> name(abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status));
    if (status != 0 || !name) return frame;
    return frame.left(open + 1) + QString::fromLocal8Bit(name.get()) + frame.mid(plus);
}

} // namespace

QString currentStackTrace(int skipFrames) {
    std::array<void*, 64> frames{};
    const int count = backtrace(frames.data(), int(frames.size()));
    // One free of the array is enough, as the strings live in the same allocated block.
    std::unique_ptr<char*, FreeDeleter> symbols(backtrace_symbols(frames.data(), count));
    if (!symbols) return {};
    QString trace;
    // The extra one is this function's own frame: with skipFrames 2, frames 0 to 2 are dropped and
    // frame 3 prints as "#0".
    for (int i = skipFrames + 1; i < count; ++i) {
        trace += QStringLiteral("#%1 ").arg(i - skipFrames - 1) + readableFrame(symbols.get()[i]) + u'\n';
    }
    return trace;
}

} // namespace tesra::platform
