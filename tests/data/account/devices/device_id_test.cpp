/*
 * Checks that DeviceId reads its id from the key store, makes and stores a new one when the slot
 * is missing or empty, and then answers from memory. Overlapping first calls must share a single
 * read and write. A failed read reaches the callers that waited for it, but is not remembered.
 * SlowKeyStore and a manual clock hold the calls open long enough to overlap.
 */
#include "data/account/devices/device_id.h"

#include "fakes/keychain/in_memory_key_store.h"
#include "fakes/time/manual_time.h"

#include "data/sync/pending.h"
#include "support/coro.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tesra;
using namespace std::chrono_literals;
using account::DeviceId;
using test::await;
using test::Pending;

namespace {

// The third group starts with the version digit 4 and the fourth with one of the variant digits 8,
// 9, a or b. Only lower case without braces matches.
const QRegularExpression
    kUuidV4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
constexpr auto kSlot = crypto::SecureKeyStore::kDeviceIdSlot;

// A keychain that takes a while for every operation, so calls can overlap; it counts what it was asked.
class SlowKeyStore final : public crypto::SecureKeyStore {
public:
    explicit SlowKeyStore(TimerSource& timers) : m_timers(timers) {}
    QHash<QString, QString> entries;
    int reads = 0;
    int writes = 0;
    // Looked at after the sleep, so a failing read still takes its 10 ms and other callers can
    // join it.
    bool failing = false;

protected:
    QCoro::Task<std::optional<QString>> readSlot(QString slot) override {
        // Counted before the wait, so a read that later fails counts too.
        ++reads;
        co_await m_timers.sleep(10ms);
        if (failing) throw crypto::KeychainError("keychain locked");
        // Looked up only after the sleep, so no iterator is held while other calls could change
        // the table.
        const auto found = entries.constFind(slot);
        co_return found == entries.constEnd() ? std::nullopt : std::optional(*found);
    }
    QCoro::Task<void> writeSlot(QString slot, QString value) override {
        ++writes;
        co_await m_timers.sleep(10ms);
        entries.insert(slot, value);
    }
    QCoro::Task<void> deleteSlot(QString slot) override {
        co_await m_timers.sleep(10ms);
        entries.remove(slot);
    }

private:
    TimerSource& m_timers;
};

TEST(DeviceIdTest, KeepsTheStoredIdAndReplacesAMissingOrEmptyOne) {
    for (const std::optional<QString>& stored :
         {std::optional<QString>(), std::optional(QString()),
          std::optional(QStringLiteral("3f0c9d2e-1111-4aaa-8bbb-0123456789ab"))}) {
        SCOPED_TRACE(stored.value_or(QStringLiteral("(none)")).toStdString());
        crypto::InMemoryKeyStore keys;
        if (stored) keys.entries.insert(kSlot, *stored);
        DeviceId ids(keys);
        const QString id = await(ids.get());
        if (stored && !stored->isEmpty()) {
            EXPECT_EQ(id, *stored);
            EXPECT_TRUE(keys.writes.isEmpty());
        } else {
            // A missing and an empty slot are treated alike: a new id is made, and the same id is
            // written back.
            EXPECT_TRUE(kUuidV4.match(id).hasMatch()) << id.toStdString();
            EXPECT_EQ(keys.entries.value(kSlot), id);
        }
        // Read once per process: later calls answer from memory even when the slot changes.
        keys.entries.insert(kSlot, QStringLiteral("changed"));
        EXPECT_EQ(await(ids.deviceId()), id);
    }
}

TEST(DeviceIdTest, OverlappingFirstCallsShareOneReadAndWrite) {
    ManualTime time;
    SlowKeyStore keys(time);
    DeviceId ids(keys);
    // Both tasks start at once and stop at the sleeping read, since the clock has not moved yet.
    Pending<QString> first(ids.get());
    Pending<QString> second(ids.get());
    // The first step ends the read and the second the write; the third is a spare. The short wait
    // lets the event loop resume the coroutines between steps.
    for (int step = 0; step < 3 && !(first.done() && second.done()); ++step) {
        time.advance(10);
        (void)test::waitUntil([&] { return first.done() && second.done(); }, 50);
    }
    ASSERT_TRUE(first.done() && second.done());
    ASSERT_TRUE(first.value() && second.value());
    EXPECT_EQ(*first.value(), *second.value());
    EXPECT_EQ(keys.entries.value(kSlot), *first.value());
    EXPECT_EQ(keys.reads, 1);
    EXPECT_EQ(keys.writes, 1);
}

TEST(DeviceIdTest, AKeychainFailureReachesEveryWaitingCallerAndTheNextCallTriesAgain) {
    ManualTime time;
    SlowKeyStore keys(time);
    keys.failing = true;
    DeviceId ids(keys);
    Pending<QString> first(ids.get());
    Pending<QString> second(ids.get());
    // One step is enough, because the failure ends the work at the read.
    time.advance(10);
    ASSERT_TRUE(first.wait() && second.wait());
    EXPECT_TRUE(first.errorAs<crypto::KeychainError>());
    EXPECT_TRUE(second.errorAs<crypto::KeychainError>());

    keys.failing = false;
    Pending<QString> retry(ids.get());
    for (int step = 0; step < 3 && !retry.done(); ++step) {
        time.advance(10);
        (void)retry.wait(50);
    }
    ASSERT_TRUE(retry.value());
    EXPECT_TRUE(kUuidV4.match(*retry.value()).hasMatch());
    // One read was shared by the two failed calls and one belongs to the retry.
    EXPECT_EQ(keys.reads, 2);
}

} // namespace
