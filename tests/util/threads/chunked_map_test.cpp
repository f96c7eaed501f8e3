#include "util/threads/chunked_map.h"

#include "util/threads/hand_over.h"

#include <QException>
#include <QString>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace tesra;

namespace {

// A result that lives on the heap, so a hand-over the threads do not order shows up under ThreadSanitizer.
QString textFor(qsizetype i) { return QString::number(i * 7 + 1); }

class Refused : public QException {
public:
    explicit Refused(qsizetype at) : at(at) {}
    void raise() const override { throw *this; }
    [[nodiscard]] Refused* clone() const override { return new Refused(*this); }
    qsizetype at;
};

} // namespace

// Counts below, at and far above the number of chunks the pool is given, and none at all.
TEST(ChunkedMap, EveryIndexOnceWithResultsInIndexOrder) {
    for (const qsizetype count :
         {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(17), qsizetype(1000), qsizetype(100003)}) {
        SCOPED_TRACE(count);
        QList<QString> expected;
        for (qsizetype i = 0; i < count; ++i)
            expected.append(textFor(i));

        EXPECT_EQ(threads::blockingMapped(count, textFor), expected);
        EXPECT_EQ(threads::mapped(count, textFor).results(), expected);

        std::vector<std::atomic<int>> calls(static_cast<size_t>(count));
        threads::blockingFor(count, [&calls](qsizetype i) { calls[size_t(i)].fetch_add(1); });
        for (qsizetype i = 0; i < count; ++i)
            ASSERT_EQ(calls[size_t(i)].load(), 1) << "index " << i;
    }
}

// Whichever way the map runs, the waiter gets the exception only once no call is left running (they use the
// caller's data): a QException as itself, anything else wrapped as Qt's own maps wrap it.
TEST(ChunkedMap, AThrownExceptionReachesTheWaiterOnceNoCallRuns) {
    constexpr qsizetype kCount = 5000;
    constexpr qsizetype kBad = 3217;
    enum class Way { blockingFor, blockingMapped, mapped };
    for (const Way way : {Way::blockingFor, Way::blockingMapped, Way::mapped}) {
        for (const bool qtException : {false, true}) {
            SCOPED_TRACE(testing::Message() << "way " << int(way) << (qtException ? ", QException" : ", other"));
            std::atomic<int> running{0};
            const auto fn = [&running, qtException](qsizetype i) {
                running.fetch_add(1);
                const QString text = textFor(i);
                if (i == kBad) {
                    running.fetch_sub(1);
                    if (qtException) throw Refused(i);
                    throw std::runtime_error("refused " + std::to_string(i));
                }
                running.fetch_sub(1);
                return text;
            };
            try {
                switch (way) {
                case Way::blockingFor:
                    threads::blockingFor(kCount, [&fn](qsizetype i) { (void)fn(i); });
                    break;
                case Way::blockingMapped:
                    (void)threads::blockingMapped(kCount, fn);
                    break;
                case Way::mapped:
                    (void)threads::mapped(kCount, fn).results();
                    break;
                }
                ADD_FAILURE() << "no exception";
            } catch (const Refused& e) {
                EXPECT_TRUE(qtException);
                EXPECT_EQ(e.at, kBad);
            } catch (const QUnhandledException& e) {
                EXPECT_FALSE(qtException);
                try {
                    std::rethrow_exception(e.exception());
                } catch (const std::runtime_error& inner) {
                    EXPECT_STREQ(inner.what(), "refused 3217");
                }
            }
            EXPECT_EQ(running.load(), 0);
        }
    }
}

// A map cancelled or dropped while it runs has no results and has ended: nothing runs on the caller's data after.
TEST(ChunkedMap, ACancelledOrDroppedMapEndsItsRunningCalls) {
    std::atomic<int> running{0};
    std::atomic<bool> started{false};
    const auto fn = [&](qsizetype i) {
        running.fetch_add(1);
        started.store(true);
        QString text = textFor(i);
        running.fetch_sub(1);
        return text;
    };
    auto cancelled = threads::mapped(1 << 20, fn);
    while (!started.load()) {
    }
    cancelled.cancel();
    cancelled.waitForFinished();
    EXPECT_EQ(running.load(), 0);
    EXPECT_TRUE(cancelled.results().isEmpty());

    started.store(false);
    {
        auto dropped = threads::mapped(1 << 20, fn);
        while (!started.load()) {
        }
    }
    EXPECT_EQ(running.load(), 0);
    // Assigning over a running map drops it the same way.
    started.store(false);
    auto replaced = threads::mapped(1 << 20, fn);
    while (!started.load()) {
    }
    replaced = threads::mapped(3, fn);
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(replaced.results(), (QList<QString>{textFor(0), textFor(1), textFor(2)}));
}

// Maps called from every thread of a busy pool still end: each runs on its own thread when no other is free.
TEST(ChunkedMap, MapsOnAFullPoolRunOnTheCallingThread) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int jobs = pool->maxThreadCount();
    QList<QString> expected;
    for (qsizetype i = 0; i < 2000; ++i)
        expected.append(textFor(i));
    std::atomic<int> right{0};
    std::atomic<int> ended{0};
    for (int job = 0; job < jobs; ++job) {
        pool->start(threads::handedOver([&] {
            if (threads::blockingMapped(2000, textFor) == expected &&
                threads::mapped(2000, textFor).results() == expected)
                right.fetch_add(1);
            ended.fetch_add(1);
        }));
    }
    while (ended.load() < jobs) {
    }
    EXPECT_EQ(right.load(), jobs);
}
