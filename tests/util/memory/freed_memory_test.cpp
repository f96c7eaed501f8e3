#include "util/memory/freed_memory.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// A large copy passes through a block of tens of megabytes, then through blocks of a few on a worker thread (the
// X reads, the texts they become): once freed, all of them go back to the system. glibc on its own would take the
// later blocks from the worker's heap, and keep that heap's freed top for good. Measured in a program of its own
// (tests/support/freed_memory_probe), built without the sanitizers: their allocators are not glibc's, and a sanitized
// build of this test would measure theirs.
TEST(FreedMemory, BlocksAWorkerFreesAfterALargerOneGoBackToTheSystem) {
    QProcess probe;
    probe.start(QStringLiteral(TESRA_FREED_MEMORY_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(60'000)) << probe.errorString().toStdString();
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    bool isNumber = false;
    const double leftMb = probe.readAllStandardOutput().trimmed().toDouble(&isNumber);
    ASSERT_TRUE(isNumber);
    EXPECT_LT(leftMb, 8.0);
}

} // namespace
