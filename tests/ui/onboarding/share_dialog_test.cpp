/*
 * Checks the share dialog's two ways out: a QR code that carries the text itself, and a link
 * created through the repository. The fixture's recording repository answers a link request after
 * one second of manual time, with a link or with the exception in failWith. A test opens a dialog
 * for an item, presses options and Create, calls finishCreate() to let the answer in, and compares
 * the recorded arguments with the choices made. The QR code is also read back by an outside
 * program, and the expiry sentence is tested alone in a fixed time zone.
 */
#include "ui/dialogs/share/share_dialog.h"

#include "fakes/time/manual_time.h"
#include "support/pinned_zone.h"
#include "support/recording_repo.h"
#include "support/temp_dir.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/screen_support.h"
#include "ui/paint/qr_code.h"

#include <QDateTime>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>

namespace tesra::ui::dialogs {
namespace {

using models::Kind;
using models::Tesra;
using test::enabled;
using test::press;
using test::shown;
using test::text;

// The fixed uid is the "u1" that starts the expected share calls; the tags decide whether the
// dialog asks before sharing.
Tesra textItem(const QString& content, QStringList tags = {}) {
    Tesra item;
    item.uid = QStringLiteral("u1");
    item.kind = Kind::string;
    item.content = content;
    item.tags = std::move(tags);
    return item;
}

// What a phone's camera would read off the code: the picture scaled up without smoothing, read by zbarimg.
QString decoded(QWidget* qr, const QString& folder) {
    const QImage image = qr->grab().toImage();
    const QString file = folder + QStringLiteral("/qr.png");
    // Enlarging four times with the fast mode repeats pixels instead of blending them, so the
    // edges of the modules stay sharp for the reader.
    image.scaled(image.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(file);
    QProcess zbar;
    // With --raw the output is the content without the code type in front, and -q leaves out the
    // statistics.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    zbar.waitForFinished(60'000);
    QString out = QString::fromUtf8(zbar.readAllStandardOutput());
    // zbarimg ends its result with a newline. One is removed and no more, so a newline belonging
    // to the content would survive.
    if (out.endsWith(u'\n')) out.chop(1);
    return out;
}

class ShareDialogTest : public testing::Test {
protected:
    void SetUp() override {
        new theme::TesraTheme(&window, theme::TesraColors::light());
        window.resize(520, 700);
        window.show();
        repo.sharing = true;
        // Stands in for the server. The request stays pending until the clock has moved one
        // second, so tests can look at the dialog in between. failWith is checked after that wait,
        // and rethrowing keeps the exception's type, which decides the sentence shown.
        repo.shareWith = [this](Tesra, bool oneView, qint64 lifetime) -> QCoro::Task<account::ShareLink> {
            co_await time.sleep(std::chrono::seconds(1));
            if (failWith) std::rethrow_exception(failWith);
            co_return account::ShareLink{.url = QStringLiteral("https://tesra.app/s/abc#k=key"),
                                         .expiresAt = time.nowSecs() + lifetime,
                                         .oneView = oneView};
        };
    }

    ShareDialog* open(const Tesra& item) {
        // Lets a test open several dialogs in turn, each starting with fresh options; on the first
        // call the pointer is null and delete does nothing.
        delete dialog;
        dialog =
            new ShareDialog({.item = item, .repo = &repo, .onClose = [this] { ++closes; }, .timers = &time}, &window);
        dialog->resize(ShareDialog::kWidth, 640);
        // Needed because SetUp has already shown the window, and Qt does not show a child added
        // after that by itself.
        dialog->show();
        return dialog;
    }
    void finishCreate() {
        // Must cover the one second that shareWith sleeps; the events then carry the result into
        // the dialog.
        time.advance(1000);
        QCoreApplication::processEvents();
    }
    // Joins the arguments with blanks: "u1 true 86400" is the item's uid, the one-view flag and
    // the lifetime in seconds.
    [[nodiscard]] QStringList shareCalls() const {
        QStringList out;
        for (const auto& call : repo.callsTo(QStringLiteral("createShare")))
            out << call.args.join(u' ');
        return out;
    }

    QWidget window;
    ManualTime time;
    tesra::test::RecordingRepo repo;
    ShareDialog* dialog = nullptr;
    std::exception_ptr failWith;
    int closes = 0;
};

TEST_F(ShareDialogTest, TheOfflineCodeCountsUtf8BytesAndOnlyTextWithContentHasOne) {
    const QString euro(QChar(0x20AC)); // three bytes in UTF-8
    // The limit is 1000 bytes, not characters. 333 euro signs and one letter make 999 + 1 = 1000
    // bytes and still fit, while 400 euro signs are 1200 bytes and do not. Empty text, photos and
    // files get neither the code nor the note that it is too long.
    const struct {
        QString content;
        Kind kind;
        bool section;
        bool code;
    } cases[] = {
        {QString(1000, u'a'), Kind::string, true, true},
        {QString(1001, u'a'), Kind::string, true, false},
        {euro.repeated(333) + u'a', Kind::string, true, true},
        {euro.repeated(400), Kind::string, true, false},
        {QString(), Kind::string, false, false},
        {QStringLiteral("photo.png"), Kind::photo, false, false},
        {QStringLiteral("report.pdf"), Kind::file, false, false},
    };
    for (const auto& c : cases) {
        Tesra item = textItem(c.content);
        item.kind = c.kind;
        open(item);
        EXPECT_EQ(shown(dialog, "shareContentQr"), c.code) << c.content.size() << " characters";
        EXPECT_EQ(shown(dialog, "shareQrTooLong"), c.section && !c.code) << c.content.size() << " characters";
        if (c.code) {
            EXPECT_EQ(text(dialog, "shareQrNote"),
                      QStringLiteral("Encodes the text itself. Nothing leaves this device."));
        }
    }
}

TEST_F(ShareDialogTest, TheOfflineCodeReadsBackAsTheContent) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) << "scripts/setup installs it";
    tesra::test::TempDir folder;
    // The three texts cover an ordinary line, the longest content that still gets a code, and
    // letters that take two bytes in UTF-8.
    for (const QString& content : {QStringLiteral("wifi: tesra-guest / passphrase 7 blue herons"), QString(1000, u'x'),
                                   QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln")}) {
        open(textItem(content));
        auto* qr = test::child<QrCodeView>(dialog, "shareContentQr");
        ASSERT_TRUE(qr && qr->valid());
        EXPECT_EQ(decoded(qr, folder.path()), content) << content.left(20).toStdString();
    }
}

TEST_F(ShareDialogTest, ASecretAsksFirstAndDefaultsToOneView) {
    open(textItem(QStringLiteral("hunter2"), {QStringLiteral("secret")}));
    EXPECT_TRUE(shown(dialog, "shareGateContinue"));
    EXPECT_FALSE(shown(dialog, "shareCreate"));
    press(dialog, "shareGateCancel");
    EXPECT_EQ(closes, 1);

    open(textItem(QStringLiteral("hunter2"), {QStringLiteral("secret")}));
    press(dialog, "shareGateContinue");
    EXPECT_TRUE(shown(dialog, "shareCreate"));
    EXPECT_EQ(text(dialog, "shareOneTimeNote"), QStringLiteral("The link dies after the first reveal."));
    press(dialog, "shareCreate");
    finishCreate();
    // One view is on without being pressed, because of the tag. The lifetime was not touched
    // either, so 86400 seconds, one day, is the default.
    EXPECT_EQ(shareCalls(), QStringList{QStringLiteral("u1 true 86400")});
}

TEST_F(ShareDialogTest, WithoutSharingOnlyTheSignInSentenceShowsAndTheCodeStillWorks) {
    repo.sharing = false;
    open(textItem(QStringLiteral("hello")));
    EXPECT_TRUE(shown(dialog, "shareSignIn"));
    EXPECT_EQ(text(dialog, "shareSignIn"), QStringLiteral("Sign in to create encrypted share links. Recipients just "
                                                          "open a web page. No account needed on their side."));
    // The button is not created at all, so it is looked up directly instead of through child(),
    // which fails on a missing widget.
    EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("shareCreate")), nullptr);
    EXPECT_TRUE(shown(dialog, "shareContentQr"));
}

TEST_F(ShareDialogTest, TheChosenLifetimeAndViewLimitGoToTheRepository) {
    open(textItem(QStringLiteral("hello")));
    EXPECT_EQ(text(dialog, "shareOneTimeNote"), QStringLiteral("Anyone with the link can view until it expires."));
    // The third choice is 7 x 86400 = 604800 seconds, and the first, used further down, is one
    // hour.
    press(dialog, "shareExpiry2");
    press(dialog, "shareOneTime");
    press(dialog, "shareCreate");
    // The clock has not moved since the press, so the request is still pending: the label says so
    // and a second press is impossible.
    EXPECT_EQ(text(dialog, "shareCreate"), QStringLiteral("Encrypting\u2026"));
    EXPECT_FALSE(enabled(dialog, "shareCreate"));
    finishCreate();
    EXPECT_EQ(shareCalls(), QStringList{QStringLiteral("u1 true 604800")});
    EXPECT_TRUE(shown(dialog, "shareUrl"));
    EXPECT_FALSE(shown(dialog, "shareCreate"));
    // The date depends on the manual clock's start, so just the beginning is compared here.
    EXPECT_TRUE(text(dialog, "shareExpiryLine").startsWith(QStringLiteral("One-time view \u00b7 expires ")));

    open(textItem(QStringLiteral("hello")));
    press(dialog, "shareExpiry0");
    press(dialog, "shareCreate");
    finishCreate();
    EXPECT_EQ(shareCalls().last(), QStringLiteral("u1 false 3600"));
}

TEST_F(ShareDialogTest, FailuresKeepTheOptionsAndSaySoUnderTheSection) {
    open(textItem(QStringLiteral("hello")));
    press(dialog, "shareExpiry0");
    // A ShareException carries a sentence meant for the user and is shown as it is. Another
    // exception gets the general sentence, so "connection refused" does not appear.
    const struct {
        std::exception_ptr failure;
        const char* sentence;
    } cases[] = {
        {std::make_exception_ptr(account::ShareException(QStringLiteral("This item is too large to share."))),
         "This item is too large to share."},
        {std::make_exception_ptr(std::runtime_error("connection refused")),
         "Couldn't create the link. Check your connection."},
    };
    for (const auto& c : cases) {
        failWith = c.failure;
        press(dialog, "shareCreate");
        finishCreate();
        EXPECT_EQ(text(dialog, "shareError"), QString::fromLatin1(c.sentence));
        EXPECT_TRUE(enabled(dialog, "shareCreate"));
    }
    // The same dialog is used throughout, so this success must clear the error and still send the
    // one hour chosen before the failures.
    failWith = nullptr;
    press(dialog, "shareCreate");
    finishCreate();
    EXPECT_FALSE(shown(dialog, "shareError"));
    EXPECT_EQ(shareCalls().last(), QStringLiteral("u1 false 3600")) << "the choice survived the failures";
}

TEST_F(ShareDialogTest, CopyPutsTheLinkOnTheClipboardAndTheCheckReverts) {
    open(textItem(QStringLiteral("hello")));
    press(dialog, "shareCreate");
    finishCreate();
    press(dialog, "shareCopy");
    ASSERT_SOON_EQ(text(dialog, "shareCopy"), QStringLiteral("Copied \u2713"));
    ASSERT_EQ(repo.callsTo(QStringLiteral("putTextOnClipboard")).size(), 1);
    EXPECT_EQ(repo.callsTo(QStringLiteral("putTextOnClipboard")).first().args.first(),
              QStringLiteral("https://tesra.app/s/abc#k=key"));
    // 1599 ms is the last moment the label may stay; one more reaches 1600 ms and it reverts.
    time.advance(1599);
    EXPECT_EQ(text(dialog, "shareCopy"), QStringLiteral("Copied \u2713"));
    time.advance(1);
    EXPECT_EQ(text(dialog, "shareCopy"), QStringLiteral("Copy"));
}

TEST(ShareExpiryLine, NamesMonthDayAndTimeInLocalTime) {
    // Fixes local time for this test, so the expected hours do not depend on the machine's zone.
    // It must come before the times below are computed.
    const tesra::test::PinnedZone zone("Europe/Berlin");
    const auto at = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2027, month, day), QTime(hour, minute), Qt::LocalTime).toSecsSinceEpoch();
    };
    // January is winter time and 12 October still summer time in Berlin, so 09:07 is 08:07 UTC but
    // 21:30 is 19:30 UTC. A fixed offset would get one of them wrong. The day has no leading zero,
    // the hour has one.
    EXPECT_EQ(ShareDialog::expiryLine(account::ShareLink{.expiresAt = at(1, 5, 9, 7), .oneView = true}),
              QStringLiteral("One-time view \u00b7 expires Jan 5, 09:07"));
    EXPECT_EQ(ShareDialog::expiryLine(account::ShareLink{.expiresAt = at(10, 12, 21, 30), .oneView = false}),
              QStringLiteral("expires Oct 12, 21:30"));
}

} // namespace
} // namespace tesra::ui::dialogs
