// The clipboard capture on a real X11 desktop: copies made by another X client, read through the Linux host and
// stored by the desktop repository.
#include "app/capture/clipboard_capture.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/local_desk_repo.h"
#include "fakes/time/manual_time.h"
#include "platform/channel/channel_registry.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/x11_pasteboard.h"
#include "platform/log/app_log.h"

#include "fakes/x11_clipboard_owner.h"
#include "support/coro.h"
#include "support/desk_repo_builder.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace tesra::test {
namespace {

using namespace std::chrono_literals;

class CaptureOnX11 : public testing::Test {
protected:
    TempDir dir;
    platform::ChannelRegistry channels;
    platform::linux_host::LinuxHost host{
        channels, platform::linux_host::LinuxHostOptions{.autostartFolder = dir.file(QStringLiteral("autostart"))}};
    platform::linux_host::X11Pasteboard pasteboard{host.clipboard()};
    ManualTime time;
    platform::AppLog log{[this] { return dir.file(QStringLiteral("logs")); }, time};
    std::unique_ptr<repo::LocalDeskRepo> repo;
    std::unique_ptr<app::ClipboardCapture> capture;
    int notices = 0;
    QList<int> tooLarge;
    bool paused = false;

    void SetUp() override {
        const QString data = dir.file(QStringLiteral("data"));
        QDir().mkpath(data);
        repo = DeskRepoBuilder(data, channels, time).machine(QStringLiteral("desk")).log(log).load();
        repo->capture().onFailed = [this](repo::CaptureFailure) { ++notices; };
        repo->onTooLarge = [this](int maxItemMb) { tooLarge.append(maxItemMb); };
        capture = std::make_unique<app::ClipboardCapture>(*repo, channels, pasteboard, [this] { return paused; });
        capture->start();
    }

    void TearDown() override {
        capture.reset();
        repo.reset();
    }

    [[nodiscard]] QSet<QString> contents() const {
        QSet<QString> texts;
        for (const auto& item : repo->all())
            texts.insert(item.content.value_or(QString()));
        return texts;
    }

    [[nodiscard]] QStringList logLines() const {
        QFile file(log.filePath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // After a copy was replaced before it could be read: `stored` are stored, each once, and the lost one is logged
    // once as replaced, without a notice.
    void expectReplacedCopyLogged(const QSet<QString>& stored) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return contents() == stored; }, 20'000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !logLines().isEmpty(); }, 5000));
        QTest::qWait(500);
        EXPECT_EQ(contents(), stored) << QStringList(contents().values()).join(u'|').toStdString();
        EXPECT_EQ(repo->all().size(), stored.size());
        EXPECT_EQ(notices, 0);
        const QStringList lines = logLines();
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("replaced on the clipboard before it could be read")))
            << lines[0].toStdString();
    }

    // A slow owner's copy is replaced by another owner's once the reader asked what it offers, which it answers late;
    // `busy` keeps the UI thread busy meanwhile.
    void replaceASlowOwnersCopyWhileItIsRead(bool busy) {
        X11ClipboardOwner slow({.answerDelay = 300ms});
        X11ClipboardOwner newer;
        std::thread copying([&] {
            slow.copy({{"UTF8_STRING", "replaced while it was read"}});
            while (slow.requestsHeard() < 1)
                std::this_thread::sleep_for(1ms);
            newer.copy({{"UTF8_STRING", "the newer copy"}});
        });
        if (busy) std::this_thread::sleep_for(2000ms);
        copying.join();
        expectReplacedCopyLogged({QStringLiteral("the newer copy")});
    }

    // Copies `count` distinct texts in another client, each held `held` until the next takes its place, and answers
    // whether every one was stored.
    bool copyBurst(int count, std::chrono::milliseconds held) {
        X11ClipboardOwner owner;
        QSet<QString> copied;
        for (int i = 0; i < count; ++i) {
            const QByteArray text = "copy " + QByteArray::number(i) + " of a burst";
            owner.copy({{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}});
            copied.insert(QString::fromUtf8(text));
            QTest::qWait(int(held.count()));
        }
        // The last one may still be being read and stored.
        (void)QTest::qWaitFor([&] { return contents().contains(copied); }, 60'000);
        const QSet<QString> missing = copied - contents();
        EXPECT_TRUE(missing.isEmpty()) << missing.size() << " of " << count << " copies were not stored: "
                                       << QStringList(missing.values()).join(u'|').toStdString() << "; the log:\n"
                                       << logLines().join(u'\n').toStdString();
        return missing.isEmpty();
    }
};

// A copy near the size limit comes in many chunks from a busy owner: it is stored however long the whole takes
// while the chunks keep coming. One whose owner stops sending is given up: one notice and one error line.
TEST_F(CaptureOnX11, ALargeCopySentSlowlyIsStoredAndOneWhoseOwnerFallsSilentIsToldOnce) {
    QByteArray large;
    for (int line = 0; large.size() < 2 * 1024 * 1024; ++line)
        large += "2024-03-15 10:00:07 INFO worker request /api/items/" + QByteArray::number(line) + "\n";
    large += "end of the slow copy";
    {
        // Nine chunks 450 ms apart: the whole read takes longer than the owner may stay silent.
        X11ClipboardOwner owner({.chunk = 256 * 1024, .pause = 450ms, .stallAfter = -1});
        owner.copy({{"UTF8_STRING", large}});
        const QString expected = QString::fromUtf8(large);
        EXPECT_TRUE(QTest::qWaitFor([&] { return contents().contains(expected); }, 60'000));
        EXPECT_EQ(owner.finishedTransfers(), 1);
    }
    // The first owner's going away is a change of its own, with nothing to read.
    QTest::qWait(1000);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'\n').toStdString();

    {
        X11ClipboardOwner owner({.chunk = 256 * 1024, .pause = 50ms, .stallAfter = 2});
        owner.copy({{"UTF8_STRING", "another " + large}});
        EXPECT_TRUE(QTest::qWaitFor([&] { return notices > 0; }, 30'000));
        QTest::qWait(500);
    }
    EXPECT_EQ(notices, 1);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[error] [capture] copy not stored"))) << lines[0].toStdString();
    EXPECT_EQ(repo->all().size(), 1);
}

// An owner that never stops sending holds nothing back for long: a copy made while it sends is stored once the read
// of the one before it has held it back as long as an owner may stay silent, and the endless copy is read up to the
// size limit, then given up as too large (the notice, nothing stored) with no more of it asked for.
TEST_F(CaptureOnX11, AnOwnerThatNeverStopsSendingHoldsNoLaterCopyBackAndIsGivenUpAtTheSizeLimit) {
    repo->settings().setMaxItemMb(1);
    // 8 KiB a tenth of a second: the size limit is reached after thirteen seconds at the soonest.
    X11ClipboardOwner endless({.chunk = 8 * 1024, .pause = 100ms, .endless = true});
    endless.copy({{"UTF8_STRING", QByteArray(100 * 1024, 'x')}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return endless.chunksSent() > 0; }, 10'000));
    X11ClipboardOwner later;
    later.copy({{"UTF8_STRING", "copied while the other owner sends"}});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return contents().contains(QStringLiteral("copied while the other owner sends")); }, 20'000));
    EXPECT_TRUE(tooLarge.isEmpty()) << "stored only once the endless copy was given up";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !tooLarge.isEmpty(); }, 60'000));
    const int sent = endless.chunksSent();
    EXPECT_GT(sent, 1024 / 8);
    QTest::qWait(1000);
    EXPECT_LE(endless.chunksSent(), sent + 1) << "asked for more after it was given up";
    EXPECT_EQ(tooLarge, QList<int>{1});
    EXPECT_EQ(repo->all().size(), 1);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'\n').toStdString();
}

// What capture must not look at is not asked of its owner: nothing at all while capture is paused, nothing but the
// marker of a copy marked secret. A copy made after it is read and stored as ever.
TEST_F(CaptureOnX11, NothingIsAskedWhilePausedAndOnlyTheMarkerOfACopyMarkedSecret) {
    struct Case {
        const char* name;
        bool paused;
        QMap<QByteArray, QByteArray> offered;
        QList<QByteArray> mayBeAsked;
    };
    const Case cases[] = {
        {"paused", true, {{"UTF8_STRING", "copied while paused"}}, {}},
        {"marked secret",
         false,
         {{"x-kde-passwordManagerHint", "secret"}, {"UTF8_STRING", "hunter2"}, {"image/png", "not a picture"}},
         {"TARGETS", "x-kde-passwordManagerHint"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paused = c.paused;
        capture->pauseChanged();
        QSignalSpy changed(&pasteboard, &platform::Pasteboard::changed);
        X11ClipboardOwner owner;
        owner.copy(c.offered);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 10'000));
        const auto askedOther = [&] {
            const QList<QByteArray> asked = owner.asked();
            return std::any_of(asked.begin(), asked.end(),
                               [&](const QByteArray& t) { return !c.mayBeAsked.contains(t); });
        };
        EXPECT_FALSE(QTest::qWaitFor(askedOther, 1500)) << owner.asked().join(' ').toStdString();
        if (!c.mayBeAsked.isEmpty()) {
            EXPECT_EQ(owner.asked().join(' '), c.mayBeAsked.join(' '));
        }

        paused = false;
        capture->pauseChanged();
        const QByteArray next = QByteArray("copied after ") + c.name;
        X11ClipboardOwner nextOwner;
        nextOwner.copy({{"UTF8_STRING", next}});
        EXPECT_TRUE(QTest::qWaitFor([&] { return contents().contains(QString::fromUtf8(next)); }, 20'000));
    }
    EXPECT_EQ(repo->all().size(), 2) << QStringList(contents().values()).join(u'|').toStdString();
    EXPECT_EQ(notices, 0);
}

// Text offered only as text/plain is stored as the characters it holds: UTF-16 when a byte-order mark says so, in
// either order, and never cut at a NUL.
TEST_F(CaptureOnX11, PlainTextIsStoredWholeInTheEncodingItsMarkNames) {
    const QString words = QStringLiteral("mäh\u0000 two € words");
    const auto utf16 = [&](QStringConverter::Encoding order) {
        QStringEncoder encode(order, QStringConverter::Flag::WriteBom);
        return QByteArray(encode(words));
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QString stored;
    };
    const Case cases[] = {
        {"UTF-16, little-endian", utf16(QStringConverter::Utf16LE), words},
        {"UTF-16, big-endian", utf16(QStringConverter::Utf16BE), words},
        {"UTF-8 with a NUL", QByteArray("before\0after, \xe2\x82\xac", 17), QStringLiteral("before\u0000after, €")},
    };
    X11ClipboardOwner owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.copy({{"text/plain", c.bytes}});
        EXPECT_TRUE(QTest::qWaitFor([&] { return contents().contains(c.stored); }, 10'000))
            << QStringList(contents().values()).join(u'|').toStdString();
    }
}

// Copies made while the UI thread is busy, each held a tenth of a second until the next replaces it, are each stored
// once it comes back, and nothing is told as lost.
TEST_F(CaptureOnX11, CopiesMadeWhileTheUiThreadIsBusyAreEachStored) {
    const QStringList copies{QStringLiteral("busy one"), QStringLiteral("busy two"), QStringLiteral("busy three"),
                             QStringLiteral("busy four")};
    X11ClipboardOwner owner;
    std::thread copying([&] {
        for (const QString& copy : copies) {
            owner.copy({{"UTF8_STRING", copy.toUtf8()}});
            std::this_thread::sleep_for(100ms);
        }
    });
    // Busy past the last copy, as with a long store on a loaded machine.
    std::this_thread::sleep_for(1000ms);
    copying.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return repo->all().size() >= copies.size(); }, 30'000));
    QTest::qWait(300);
    EXPECT_EQ(repo->all().size(), copies.size());
    EXPECT_EQ(contents(), QSet<QString>(copies.cbegin(), copies.cend()))
        << QStringList(contents().values()).join(u'|').toStdString();
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'\n').toStdString();
}

// A copy replaced before it could be read is gone: its owner has let the selection go, and the newer owner refuses a
// request for the time of the older copy, as the toolkits do. The newer copy is stored once and the lost one logged
// once as replaced, without a notice. Here every reader is held up by a slow owner when the two copies are made, as
// on a loaded desktop, so the newer owner refuses even to say what it offers.
TEST_F(CaptureOnX11, ACopyReplacedBeforeItCouldBeReadIsLoggedOnceAndTheNewerOneStoredOnce) {
    X11ClipboardOwner slow({.answerDelay = 1500ms});
    slow.copy({{"UTF8_STRING", "held by a slow owner"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return contents().contains(QStringLiteral("held by a slow owner")); }, 20'000));
    // More reads of the slow owner than there are readers: the next copy's read waits behind them.
    std::vector<QCoro::Task<std::optional<platform::PasteboardFlavour>>> waiting;
    const QStringList text{QString::fromLatin1(platform::flavour::kText)};
    const int before = slow.requestsHeard();
    for (int i = 0; i < 16; ++i)
        waiting.push_back(pasteboard.readFirst(text, 5000ms, platform::Patience::whole));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.requestsHeard() >= before + 8; }, 10'000));
    X11ClipboardOwner first;
    X11ClipboardOwner second;
    first.copy({{"UTF8_STRING", "lost before it was read"}});
    second.copy({{"UTF8_STRING", "the newer copy"}});
    for (auto& read : waiting)
        (void)await(std::move(read));
    expectReplacedCopyLogged({QStringLiteral("held by a slow owner"), QStringLiteral("the newer copy")});
}

// The same for a slow owner replaced after it said what it offers and before its value was read: the newer owner
// refuses the value at the older copy's time. The older copy is not told as one that could not be read.
TEST_F(CaptureOnX11, ACopyReplacedWhileItsSlowOwnerIsReadIsLoggedOnceAndTheNewerOneStoredOnce) {
    replaceASlowOwnersCopyWhileItIsRead(false);
}

// The same with the UI thread busy meanwhile: the read is back with the newer owner's copy before the newer copy is
// reported.
TEST_F(CaptureOnX11, ACopyReplacedWhileItsSlowOwnerIsReadAndTheUiThreadIsBusyIsLoggedOnce) {
    replaceASlowOwnersCopyWhileItIsRead(true);
}

// A slow owner's copy replaced twice while it is read: its read comes back with the third copy, after the second was
// read as itself in between. The lost copy is logged once; the second and third are stored once each.
TEST_F(CaptureOnX11, ACopyWhoseReadCameBackWithTheNextButOneIsLoggedOnce) {
    X11ClipboardOwner slow({.answerDelay = 1500ms});
    X11ClipboardOwner second;
    X11ClipboardOwner third;
    slow.copy({{"UTF8_STRING", "replaced twice while it was read"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.requestsHeard() >= 1; }, 10'000));
    second.copy({{"UTF8_STRING", "the second copy"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.asked().contains("UTF8_STRING"); }, 10'000));
    third.copy({{"UTF8_STRING", "the third copy"}});
    expectReplacedCopyLogged({QStringLiteral("the second copy"), QStringLiteral("the third copy")});
}

// Copies in quick succession, each held by its owner a tenth of a second until the next replaces it, are all
// stored: each is read as soon as it is made, not after the ones before it are stored. Timed by the owner's
// holding, so run by hand on a machine that is not loaded by other work (a loaded one misses a few, each logged).
TEST_F(CaptureOnX11, DISABLED_CopiesHeldATenthOfASecondEachAreAllStored) {
    EXPECT_TRUE(copyBurst(150, 100ms));
    EXPECT_EQ(notices, 0);
}

// The same for a thousand copies (about two minutes): run by hand; bench/app/copy_burst_bench.cpp runs it in Release.
TEST_F(CaptureOnX11, DISABLED_AThousandCopiesHeldATenthOfASecondEachAreAllStored) {
    EXPECT_TRUE(copyBurst(1000, 100ms));
}

} // namespace
} // namespace tesra::test
