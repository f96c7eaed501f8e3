/*
 * Runs real /bin/sh children through QProcessRunner to pin down what a run reports, and checks the
 * command revealInFileManager builds against the calls a fake runner recorded. A program that
 * exits by itself gives a ProcessResult even when its code is not zero; one that cannot start or
 * dies by a signal gives nullopt. Runs are coroutines, so test::await drives each to its end.
 */
#include "platform/process/file_manager.h"
#include "platform/process/qprocess_runner.h"

#include "platform/fake/fake_process_runner.h"
#include "support/coro.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tesra::platform {
namespace {

// The script is taken by value so the coroutine owns it while suspended; the runner is a reference
// and must outlive the task.
QCoro::Task<std::optional<ProcessResult>> runShell(QProcessRunner& runner, QString script) {
    const QStringList arguments = QStringList() << QStringLiteral("-c") << script;
    co_return co_await runner.run(QStringLiteral("/bin/sh"), arguments);
}

TEST(QProcessRunner, ReportsExitCodeAndBothStreams) {
    QProcessRunner runner;
    const auto result = test::await(runShell(runner, QStringLiteral("printf out; printf err >&2; exit 3")));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (ProcessResult{.exitCode = 3, .standardOutput = "out", .standardError = "err"}));
    EXPECT_FALSE(result->succeeded());
}

TEST(QProcessRunner, MissingOrKilledProgramHasNoResult) {
    QProcessRunner runner;
    EXPECT_EQ(test::await(runner.run(QStringLiteral("/nonexistent/tesra-tool"), {})), std::nullopt);
    // $$ is the shell's own process id, so the shell starts properly and then ends itself with
    // SIGKILL, leaving no exit code to report.
    EXPECT_EQ(test::await(runShell(runner, QStringLiteral("kill -9 $$"))), std::nullopt);
    EXPECT_FALSE(runner.startDetached(QStringLiteral("/nonexistent/tesra-tool"), {}));
}

TEST(FileManager, RevealsWithTheDesktopsOpenerAndAnAbsolutePath) {
    for (const auto& [os, opener] : {std::pair{HostOs::MacOs, "open"}, std::pair{HostOs::Linux, "xdg-open"}}) {
        SCOPED_TRACE(opener);
        FakeProcessRunner runner;
        // Passed on as it is, this name would look like an option to the opener. Made absolute it
        // starts with a slash, and as one list element it is not split at its space.
        EXPECT_TRUE(revealInFileManager(runner, QStringLiteral("-a Terminal"), os));
        // An empty path is refused without a call, so the list below still holds just one.
        EXPECT_FALSE(revealInFileManager(runner, QString(), os));
        EXPECT_EQ(runner.calls(), (QList<FakeProcessRunner::Call>{
                                      {.program = QString::fromLatin1(opener),
                                       .arguments = {QDir::current().absoluteFilePath(QStringLiteral("-a Terminal"))},
                                       .detached = true}}));
    }
}

} // namespace
} // namespace tesra::platform
