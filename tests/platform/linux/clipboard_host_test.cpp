/*
 * Runs the clipboard host against real X clients: the bridge sends requests over the channel
 * registry, the host answers from the X selection, and xclip or a purpose-made owner plays the
 * other application. Changes by others arrive as events, so a test notes the counter first, lets
 * the other client take the clipboard, and waits for the counter to rise before it asks anything.
 * Reads in the other direction check which formats the application itself offers. The last tests
 * use owners that answer late or not at all.
 */
#include "platform/linux/clipboard_host.h"

#include "fakes/x11_clipboard_owner.h"
#include "platform/channel/channel_registry.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/x11_session.h"
#include "support/coro.h"
#include "support/image_bytes.h"
#include "support/temp_dir.h"
#include "x11_peers.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace tesra::platform::linux_host {
namespace {

using test::xclipOffer;
using test::xclipRead;

// The members depend on their order: the host needs the folder and the registry, and the bridge
// needs the registry, so each is built after what it uses and destroyed before it.
class ClipboardHostTest : public testing::Test {
protected:
    ClipboardHostTest() : host(channels, LinuxHostOptions{.autostartFolder = dir.path()}), bridge(channels) {}

    // Asks over the channel, as application code does, while waitForCountAbove reads the host's
    // counter directly.
    qint64 count() { return test::await(bridge.clipboardSequence()); }
    // Take `before` ahead of the change; taken afterwards it may already include the change, and
    // the wait would run out. qWaitFor keeps the event loop running, which the X notification
    // needs to be delivered.
    bool waitForCountAbove(qint64 before) {
        return QTest::qWaitFor([&] { return host.clipboard().changeCount() > before; }, 5000);
    }

    test::TempDir dir;
    ChannelRegistry channels;
    LinuxHost host;
    ClipboardBridge bridge;
};

TEST_F(ClipboardHostTest, CountsEveryChangeFromOneOnwards) {
    // A second host beside the fixture's: its counter starts at 1 whatever the other one has
    // counted.
    ClipboardHost fresh;
    EXPECT_EQ(fresh.changeCount(), 1);

    const qint64 before = count();
    xclipOffer(QStringLiteral("UTF8_STRING"), "from another client");
    ASSERT_TRUE(waitForCountAbove(before));

    // Our own write moves the counter at once and only once: the secret scrub compares it 30 s later.
    const qint64 beforeOwn = count();
    ASSERT_TRUE(test::await(bridge.writeSensitiveTextToClipboard(QStringLiteral("hunter2"))));
    EXPECT_EQ(count(), beforeOwn + 1);
    // Leaves the event loop time to deliver the X server's notice of our own write, which must not
    // be counted a second time.
    QTest::qWait(50);
    EXPECT_EQ(count(), beforeOwn + 1);
}

// What we put on the clipboard is taken once another client reads it (an application handling the paste chord), and
// only then: our own reads of it do not count, a new write is not taken yet, and a wait nobody answers ends at its
// limit.
TEST_F(ClipboardHostTest, TellsWhenAnotherClientReadWhatWeOffered) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(test::await(bridge.writeSensitiveTextToClipboard(QStringLiteral("offered"))));
    EXPECT_TRUE(test::await(bridge.clipboardShouldBeIgnored())); // reads our own marker
    EXPECT_FALSE(test::await(bridge.clipboardTaken(100ms)));

    // The wait is set up before xclip reads and awaited after it, so the read falls between the
    // two. The 20 s is only an upper limit.
    auto waiting = bridge.clipboardTaken(20s);
    EXPECT_EQ(xclipRead(QStringLiteral("UTF8_STRING")), QByteArray("offered"));
    EXPECT_TRUE(test::await(std::move(waiting)));
    EXPECT_TRUE(test::await(bridge.clipboardTaken(100ms))) << "read already";

    // A new write starts over: the read of the previous text must not count for this one.
    ASSERT_TRUE(test::await(bridge.writeSensitiveTextToClipboard(QStringLiteral("offered next"))));
    EXPECT_FALSE(test::await(bridge.clipboardTaken(100ms))) << "the next offer, not read yet";
}

TEST_F(ClipboardHostTest, SensitiveMarkerIsWrittenAndHonoured) {
    ASSERT_TRUE(test::await(bridge.writeSensitiveTextToClipboard(QStringLiteral("hunter2"))));
    EXPECT_EQ(xclipRead(QStringLiteral("UTF8_STRING")), QByteArray("hunter2"));
    EXPECT_EQ(xclipRead(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    EXPECT_TRUE(test::await(bridge.clipboardShouldBeIgnored()));

    struct Case {
        const char* type;
        QByteArray value;
        bool ignored;
    };
    // Both the type and the value decide: the hint with "secret" is ignored, the hint with
    // "public" is not, and plain text that happens to read "secret" is an ordinary copy.
    for (const Case& c : {Case{"x-kde-passwordManagerHint", "secret", true},
                          Case{"x-kde-passwordManagerHint", "public", false}, Case{"UTF8_STRING", "secret", false}}) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value.toStdString());
        // Taken anew in each pass, otherwise the previous case's change would already satisfy the
        // wait and the question could meet the old content.
        const qint64 before = host.clipboard().changeCount();
        xclipOffer(QString::fromLatin1(c.type), c.value);
        ASSERT_TRUE(waitForCountAbove(before));
        EXPECT_EQ(test::await(bridge.clipboardShouldBeIgnored()), c.ignored);
    }
}

TEST_F(ClipboardHostTest, RichTextGoesOutAsHtmlAndRtf) {
    const auto rich = models::RichBody::create(0, QStringLiteral("<b>bold</b> café"), QByteArray("{\\rtf1 bold}"));
    ASSERT_TRUE(rich);
    ASSERT_TRUE(test::await(bridge.writeRichToClipboard(QStringLiteral("bold café"), *rich)));
    EXPECT_EQ(xclipRead(QStringLiteral("UTF8_STRING")), QStringLiteral("bold café").toUtf8());
    const auto html = xclipRead(QStringLiteral("text/html"));
    ASSERT_TRUE(html);
    // Looks for the fragment inside the decoded text, so markup around it is allowed; the é shows
    // that the bytes are UTF-8. The RTF below has to come back byte for byte.
    EXPECT_TRUE(QString::fromUtf8(*html).contains(QStringLiteral("<b>bold</b> café")));
    EXPECT_EQ(xclipRead(QStringLiteral("text/rtf")), QByteArray("{\\rtf1 bold}"));
    EXPECT_EQ(xclipRead(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
}

TEST_F(ClipboardHostTest, FilesRoundTripAsUriLists) {
    // The space and the # have to be percent-encoded in a URI, as a%20b%231.txt; a bare # would
    // begin a fragment and cut the path short.
    const QString path = dir.file(QStringLiteral("a b#1.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    ASSERT_TRUE(test::await(bridge.writeFileToClipboard(path)));
    const auto uris = xclipRead(QStringLiteral("text/uri-list"));
    ASSERT_TRUE(uris);
    EXPECT_EQ(localPathsFromUriList(*uris), QStringList{path});
    const auto gnome = xclipRead(QStringLiteral("x-special/gnome-copied-files"));
    ASSERT_TRUE(gnome);
    // This format puts the verb on a line of its own before the URIs. The parser has to pass over
    // it, so the list below still holds one path.
    EXPECT_TRUE(gnome->startsWith("copy\n"));
    EXPECT_EQ(localPathsFromUriList(*gnome), QStringList{path});
    EXPECT_EQ(test::await(bridge.clipboardFilePaths()), QStringList{path});

    // A path with no file behind it is refused.
    EXPECT_FALSE(test::await(bridge.writeFileToClipboard(dir.file(QStringLiteral("missing.txt")))));

    struct Case {
        const char* type;
        QByteArray list;
        QStringList paths;
    };
    // The first list loses its comment and its web address and has %20 decoded, leaving /tmp/a
    // b.txt. The second skips "cut" and keeps its last path although no newline ends it. The third
    // holds a file URI but is offered as plain text, so it gives no paths.
    for (const Case& c : {Case{"text/uri-list",
                               "# comment\r\nfile:///tmp/a%20b.txt\r\nhttps://x.org/y\r\n",
                               {QStringLiteral("/tmp/a b.txt")}},
                          Case{"x-special/gnome-copied-files",
                               "cut\nfile:///tmp/one\nfile:///tmp/two",
                               {QStringLiteral("/tmp/one"), QStringLiteral("/tmp/two")}},
                          Case{"UTF8_STRING", "file:///tmp/plain-text", {}}}) {
        SCOPED_TRACE(c.type);
        const qint64 before = host.clipboard().changeCount();
        xclipOffer(QString::fromLatin1(c.type), c.list);
        ASSERT_TRUE(waitForCountAbove(before));
        EXPECT_EQ(test::await(bridge.clipboardFilePaths()), c.paths);
    }
}

TEST_F(ClipboardHostTest, ImagesComeBackAsPng) {
    const QByteArray png = test::imageBytes("PNG");
    ASSERT_FALSE(png.isEmpty());

    const qint64 before = host.clipboard().changeCount();
    xclipOffer(QStringLiteral("image/png"), png);
    ASSERT_TRUE(waitForCountAbove(before));
    const auto read = test::await(bridge.clipboardImageAsPng());
    ASSERT_TRUE(read);
    // The picture is 3 by 2 pixels and coordinates start at 0, so (2, 1) is its bottom right
    // corner.
    EXPECT_EQ(QImage::fromData(*read).pixelColor(2, 1), QColor(Qt::red));

    // A PNG we wrote through Qt's clipboard can be marked sensitive afterwards and keeps its image.
    QGuiApplication::clipboard()->setImage(QImage::fromData(png));
    // Marking works here because setImage has just made this application the owner.
    ASSERT_TRUE(test::await(bridge.markClipboardSensitive()));
    EXPECT_EQ(xclipRead(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    const auto own = xclipRead(QStringLiteral("image/png"));
    ASSERT_TRUE(own);
    // Compares the decoded size, not the bytes: Qt may encode the image anew when it is asked for
    // PNG.
    EXPECT_EQ(QImage::fromData(*own).size(), QSize(3, 2));
}

TEST_F(ClipboardHostTest, ClearEmptiesTheClipboardAndMarkingNeedsOwnership) {
    xclipOffer(QStringLiteral("UTF8_STRING"), "someone else's");
    // Until Qt has processed the loss of the selection it still counts itself as owner, and
    // marking could succeed.
    ASSERT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }, 5000));
    EXPECT_FALSE(test::await(bridge.markClipboardSensitive()));

    ASSERT_TRUE(test::await(bridge.writeSensitiveTextToClipboard(QStringLiteral("x"))));
    ASSERT_TRUE(test::await(bridge.clearClipboard()));
    // Nothing at all is offered after a clear, which differs from offering an empty text. The
    // marker has gone too, so the next question is answered with false.
    EXPECT_FALSE(xclipRead(QStringLiteral("UTF8_STRING")));
    EXPECT_FALSE(test::await(bridge.clipboardShouldBeIgnored()));
}

// A second X client that takes the clipboard and never answers a request for it.
class HungOwner {
public:
    // Connects to the display named by DISPLAY. A selection is owned by a window, so the client
    // makes one of 1 by 1 pixels that takes input only and is never mapped. Nothing here reads
    // events, which is why requests to this owner stay unanswered.
    HungOwner() : m_connection(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // The 9 is the length of "CLIPBOARD", and the 0 before it has the atom created if it does
        // not exist yet.
        const auto reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, 9, "CLIPBOARD"), nullptr);
        xcb_set_selection_owner(m_connection, m_window, reply->atom, XCB_CURRENT_TIME);
        free(reply);
        // xcb buffers requests. Without the flush the claim could stay in this process and the
        // host would never see a new owner.
        xcb_flush(m_connection);
    }
    // Closing the connection destroys the window, and the selection is released with it.
    ~HungOwner() { xcb_disconnect(m_connection); }
    HungOwner(const HungOwner&) = delete;
    HungOwner& operator=(const HungOwner&) = delete;

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
};

TEST_F(ClipboardHostTest, HungOwnerGivesDefaultsWithoutFreezingTheUi) {
    const qint64 before = host.clipboard().changeCount();
    HungOwner owner;
    // The counter has to move on the change of owner alone, since this owner will never hand over
    // any content.
    ASSERT_TRUE(waitForCountAbove(before));

    // The timer can only fire while the event loop runs, so a tick proves that waiting for the
    // owner did not block the thread.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    EXPECT_FALSE(test::await(bridge.clipboardShouldBeIgnored()));
    EXPECT_TRUE(test::await(bridge.clipboardFilePaths()).isEmpty());
    EXPECT_FALSE(test::await(bridge.clipboardImageAsPng()));
    EXPECT_GT(ticks, 0) << "the UI loop stood still while the owner did not answer";
}

// The marker and the image decide what a copy becomes: an owner slower than the 400 ms the rich-text
// flavours get is still heard, so a loaded desktop neither keeps a password nor drops an image.
TEST_F(ClipboardHostTest, AnOwnerSlowerThanTheRichTextLimitIsStillRead) {
    const QByteArray png = test::imageBytes("PNG");
    ASSERT_FALSE(png.isEmpty());

    const qint64 before = host.clipboard().changeCount();
    // Another client that answers each request only after half a second, like a busy application on a loaded desktop.
    test::X11ClipboardOwner owner({.answerDelay = std::chrono::milliseconds(500)});
    // Marker and image belong to one copy, and each read has to outlast the 500 ms delay by
    // itself.
    owner.copy({{"x-kde-passwordManagerHint", "secret"}, {"image/png", png}});
    ASSERT_TRUE(waitForCountAbove(before));
    EXPECT_TRUE(test::await(bridge.clipboardShouldBeIgnored()));
    const auto read = test::await(bridge.clipboardImageAsPng());
    ASSERT_TRUE(read);
    EXPECT_EQ(QImage::fromData(*read).pixelColor(2, 1), QColor(Qt::red));
}

} // namespace
} // namespace tesra::platform::linux_host
