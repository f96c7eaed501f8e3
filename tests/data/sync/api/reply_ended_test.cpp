#include "data/sync/api/reply_ended.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace tesra::sync;

namespace {

// A reply that ends when the test says so, as Qt Network's do on the reply's thread.
class ScriptedReply final : public QNetworkReply {
public:
    ScriptedReply() { open(QIODevice::ReadOnly); }
    void end() {
        setFinished(true);
        emit finished();
    }
    void abort() override {}

protected:
    qint64 readData(char* /*data*/, qint64 /*maxSize*/) override { return -1; }
};

QCoro::Task<void> awaitEnd(QNetworkReply* reply, int* resumed) {
    co_await ReplyEnded(reply);
    ++*resumed;
}

TEST(ReplyEnded, ResumesOnceOnTheFirstEndOfTheReply) {
    struct Case {
        const char* name;
        void (*happen)(std::unique_ptr<ScriptedReply>&);
    };
    const Case cases[] = {
        {"finished", [](auto& reply) { reply->end(); }},
        {"destroyed unfinished", [](auto& reply) { reply.reset(); }},
        // An aborted reply emits "finished" again when the answer already on its way arrives.
        {"finished twice",
         [](auto& reply) {
             reply->end();
             emit reply->finished();
         }},
        {"finished, then destroyed",
         [](auto& reply) {
             reply->end();
             reply.reset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = std::make_unique<ScriptedReply>();
        int resumed = 0;
        QCoro::Task<void> waiting = awaitEnd(reply.get(), &resumed);
        EXPECT_EQ(resumed, 0);
        c.happen(reply);
        EXPECT_EQ(resumed, 1);
        EXPECT_TRUE(waiting.isReady());
    }
}

// Qt frees a connection's slot on whichever thread last lets go of the sender's connection list; Qt Network lets
// go of a reply's on its own thread. Under ThreadSanitizer (scripts/sanitize thread) a slot of ours freed there is
// reported, as nothing TSan sees orders it after the awaiting thread's last use: the awaiter's slots must end on
// the awaiting thread. The worker below holds the reply's list, by emitting one of its signals, while the reply
// ends on the test's thread.
TEST(ReplyEnded, ItsSlotsEndOnTheAwaitingThreadWhateverThreadLastHoldsTheReply) {
    ScriptedReply reply;
    // Relaxed on purpose: an ordering TSan could see would hide what the test looks for.
    std::atomic<bool> holding{false};
    std::atomic<bool> ended{false};
    QObject::connect(
        &reply, &QNetworkReply::metaDataChanged, &reply,
        [&] {
            holding.store(true, std::memory_order_relaxed);
            while (!ended.load(std::memory_order_relaxed))
                std::this_thread::yield();
        },
        Qt::DirectConnection);
    std::thread worker([&] { emit reply.metaDataChanged(); });
    while (!holding.load(std::memory_order_relaxed))
        std::this_thread::yield();

    int resumed = 0;
    QCoro::Task<void> waiting = awaitEnd(&reply, &resumed);
    reply.end();
    ended.store(true, std::memory_order_relaxed);
    worker.join();
    EXPECT_EQ(resumed, 1);
}

} // namespace
