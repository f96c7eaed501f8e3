#include "data/sync/jobs/serial_file_writer.h"

#include "support/coro.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tesra;
using namespace tesra::sync;

namespace {

// Each state of the cursors or the uploaded set is begun as it comes and awaited, if at all, later: whichever
// write ends last, the file must hold the last state, or an older set of uploaded keys would replace a newer.
TEST(SerialFileWriter, TheFileHoldsTheLastStateBegunHoweverTheWritesAreAwaited) {
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("state.txt"));
    SerialFileWriter writer;
    std::vector<QCoro::Task<bool>> writes;
    for (int i = 0; i < 40; ++i)
        writes.push_back(writer.write(path, QByteArray::number(i) + QByteArray(i % 7 * 10'000, 'x')));
    EXPECT_TRUE(test::await(std::move(writes.back())));
    EXPECT_TRUE(test::readFile(path).startsWith("39x"));

    // A write that cannot be made says so and leaves the file as it was.
    EXPECT_FALSE(test::await(writer.write(dir.file(QStringLiteral("missing/state.txt")), "lost")));
    EXPECT_TRUE(test::readFile(path).startsWith("39x"));
}

} // namespace
