#include "platform/linux/x11_pasteboard.h"

#include "fakes/x11_clipboard_owner.h"
#include "platform/channel/channel_registry.h"
#include "platform/linux/linux_host.h"
#include "support/coro.h"
#include "support/temp_dir.h"
#include "x11_peers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tesra::platform::linux_host {
namespace {

using namespace std::chrono_literals;

class X11PasteboardTest : public testing::Test {
protected:
    test::TempDir dir;
    ChannelRegistry channels;
    LinuxHost host{channels, LinuxHostOptions{.autostartFolder = dir.path()}};
    X11Pasteboard pasteboard{host.clipboard()};

    std::optional<PasteboardFlavour> read(const QStringList& types) {
        return test::await(pasteboard.readFirst(types, 2000ms, Patience::whole));
    }
};

// Another client's copy is reported and read under the capture's flavour names, whichever X target carries it.
TEST_F(X11PasteboardTest, AnotherClientsCopyIsReportedAndReadUnderTheCaptureFlavour) {
    struct Case {
        const char* target;
        QByteArray bytes;
        const char* flavour;
    };
    const Case cases[] = {
        {"UTF8_STRING", "grüße aus X", flavour::kText},
        {"text/html", "<b>bold</b>", flavour::kHtml},
        {"application/rtf", "{\\rtf1 x}", flavour::kRtf},
        {"STRING", "latin", flavour::kLatin1Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        QSignalSpy changed(&pasteboard, &Pasteboard::changed);
        test::xclipOffer(QString::fromLatin1(c.target), c.bytes);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 10'000));
        const auto got = read({QString::fromLatin1(flavour::kPng), QString::fromLatin1(c.flavour)});
        ASSERT_TRUE(got);
        EXPECT_EQ(got->type, QString::fromLatin1(c.flavour));
        EXPECT_EQ(got->bytes, c.bytes);
    }
    // A flavour the owner does not offer reads as none.
    EXPECT_FALSE(read({QString::fromLatin1(flavour::kJpeg)}));
}

// What this process puts on the clipboard is not reported as a copy to capture.
TEST_F(X11PasteboardTest, OurOwnWritesAreNotReported) {
    QSignalSpy changed(&pasteboard, &Pasteboard::changed);
    QGuiApplication::clipboard()->setText(QStringLiteral("ours"));
    QTest::qWait(200);
    EXPECT_TRUE(changed.isEmpty());
    const auto got = read({QString::fromLatin1(flavour::kText)});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, QByteArray("ours"));
}

// Each copy is read as it was while its owner held it, however late this process's event loop turns to it: copies
// held a tenth of a second each, made while the UI thread is busy, are each read as themselves when it comes back.
TEST_F(X11PasteboardTest, CopiesHeldBrieflyWhileTheUiThreadIsBusyAreEachReadAsTheyWere) {
    const QStringList text{QString::fromLatin1(flavour::kText)};
    pasteboard.readOnEachChange(text, 2000ms, Patience::whole);
    std::vector<QCoro::Task<std::optional<PasteboardFlavour>>> reads;
    QObject::connect(&pasteboard, &Pasteboard::changed,
                     [&] { reads.push_back(pasteboard.readFirst(text, 2000ms, Patience::whole)); });
    const QList<QByteArray> copies{"first", "second", "third"};
    test::X11ClipboardOwner owner;
    std::thread copying([&] {
        for (const QByteArray& copy : copies) {
            owner.copy({{"UTF8_STRING", copy}});
            std::this_thread::sleep_for(100ms);
        }
    });
    // Busy past the last copy.
    std::this_thread::sleep_for(800ms);
    copying.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.size() >= std::size_t(copies.size()); }, 10'000)) << reads.size();
    QTest::qWait(200);
    ASSERT_EQ(reads.size(), std::size_t(copies.size()));
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const auto got = test::await(std::move(reads[i]));
        ASSERT_TRUE(got) << i;
        EXPECT_EQ(got->bytes, copies[qsizetype(i)]);
    }
}

// A large copy comes in chunks, as slowly as its owner sends them: read to its end while they keep coming, however
// long that takes in all; given up when they stop, or when the whole read was given a limit it outlasts.
TEST_F(X11PasteboardTest, ALargeCopyIsReadWhileItsChunksKeepComingAndGivenUpWhenTheyStop) {
    QByteArray large;
    for (int line = 0; large.size() < 2 * 1024 * 1024; ++line)
        large += "line " + QByteArray::number(line) + " of a long log\n";
    struct Case {
        const char* name;
        qsizetype chunk;
        int stallAfter;
        Patience patience;
        bool whole;
    };
    const Case cases[] = {
        {"keeps coming", 256 * 1024, -1, Patience::whileAnswering, true},
        // A byte under a megabyte, as xclip sends: read in pieces, none of which ends on the chunk's last byte.
        {"keeps coming in xclip's chunks", 1024 * 1024 - 1, -1, Patience::whileAnswering, true},
        {"stops after three chunks", 256 * 1024, 3, Patience::whileAnswering, false},
        {"keeps coming past a limit on the whole read", 256 * 1024, -1, Patience::whole, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight chunks (of 256 KiB) a quarter of a second apart: about two seconds in all, four times the limit.
        test::X11ClipboardOwner owner({.chunk = c.chunk, .pause = 250ms, .stallAfter = c.stallAfter});
        QSignalSpy changed(&pasteboard, &Pasteboard::changed);
        owner.copy({{"UTF8_STRING", large}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 10'000));
        const QStringList text{QString::fromLatin1(flavour::kText)};
        const auto got = test::await(pasteboard.readFirst(text, 500ms, c.patience));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->givenUp, !c.whole);
        EXPECT_EQ(got->bytes == large, c.whole);
        EXPECT_EQ(got->bytes.isEmpty(), !c.whole);
    }
}

// A value longer than the longest this process takes is read no further, however it is sent, and given up as too
// large; one of just that length is read whole.
TEST_F(X11PasteboardTest, AValueLongerThanTheLongestIsGivenUpAsTooLarge) {
    constexpr qsizetype kLongest = 100 * 1024;
    pasteboard.setLongestValue(kLongest);
    struct Case {
        const char* name;
        test::OwnerPacing pacing;
        qsizetype length;
        bool tooLarge;
    };
    const Case cases[] = {
        {"just as long, sent whole", {}, kLongest, false},
        {"longer, sent whole", {}, kLongest + 1, true},
        {"longer, sent in chunks", {.chunk = 16 * 1024}, 3 * kLongest, true},
        {"sent in chunks without end", {.chunk = 16 * 1024, .endless = true}, 64 * 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::X11ClipboardOwner owner(c.pacing);
        QSignalSpy changed(&pasteboard, &Pasteboard::changed);
        const QByteArray value(c.length, 'v');
        owner.copy({{"UTF8_STRING", value}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 10'000));
        const QStringList text{QString::fromLatin1(flavour::kText)};
        const auto got = test::await(pasteboard.readFirst(text, 2000ms, Patience::whileAnswering));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->tooLarge, c.tooLarge);
        EXPECT_EQ(got->givenUp, c.tooLarge);
        EXPECT_EQ(got->bytes == value, !c.tooLarge);
    }
}

} // namespace
} // namespace tesra::platform::linux_host
