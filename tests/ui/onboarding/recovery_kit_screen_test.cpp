/*
 * Drives the recovery kit screen by pressing children found by object name, then checks their
 * texts, the callbacks that ran and the file left on disk. The fixture builds the screen from
 * injected callbacks, so a test picks how a download ends: a real file in a temporary folder, or a
 * scripted answer, throw or delay. Download results come through the event loop, so a test waits
 * for the message before it reads the button state. The clock moves when a test advances it, which
 * makes the label timing exact.
 */
#include "ui/onboarding/recovery_kit_screen.h"

#include "fakes/time/manual_time.h"
#include "support/coro.h"
#include "support/temp_dir.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/screen_support.h"
#include "widgets/learn_more.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tesra::ui {
namespace {

using test::enabled;
using test::press;
using test::shown;
using test::text;

const QString kKit = QStringLiteral("TESRA-RECOVERY-KIT v1\nabcd-efgh-ijkl\nemail: ada@example.com");

class RecoveryKitScreenTest : public testing::Test {
protected:
    void SetUp() override {
        new theme::TesraTheme(&window, theme::TesraColors::light());
        window.resize(520, 620);
    }

    // The screen becomes a child of the window, which deletes it. The download callback is kept
    // for later presses, so whatever it captures by reference must stay alive as long as the test
    // presses.
    RecoveryKitScreen* open(bool mustDownload, std::function<QCoro::Task<bool>(QString)> download) {
        auto* screen = new RecoveryKitScreen({.kit = kKit,
                                              .mustDownload = mustDownload,
                                              .download = std::move(download),
                                              .copyText = [this](const QString& t) { copies << t; },
                                              .timers = &time,
                                              .help = {.urlFor = [](const QString& k) { return k; }},
                                              .onClose = [this] { ++closes; }},
                                             &window);
        screen->resize(window.size());
        // Showing the window comes after building the screen because Qt shows a window's existing
        // children along with it; a child added to a visible window stays hidden until it is shown
        // itself.
        window.show();
        return screen;
    }

    QCoro::Task<bool> intoFolder(QString kit) { return downloadRecoveryKit(std::move(kit), folder.path()); }
    [[nodiscard]] QString savedPath() const { return folder.path() + QStringLiteral("/tesra-recovery-kit.txt"); }

    QWidget window;
    ManualTime time;
    tesra::test::TempDir folder;
    QStringList copies;
    int closes = 0;
};

// With mustDownload set, Continue has no handler until a download returns true; the same result
// swaps the hint for the message.
TEST_F(RecoveryKitScreenTest, ARequiredDownloadGatesContinueAndWritesTheKitOwnerOnly) {
    auto* screen = open(true, [this](QString kit) { return intoFolder(std::move(kit)); });
    EXPECT_FALSE(enabled(screen, "kitContinue"));
    EXPECT_TRUE(shown(screen, "kitHint"));
    EXPECT_EQ(text(screen, "kitHint"), QStringLiteral("Download the kit to continue."));
    EXPECT_EQ(test::child<widgets::LearnMore>(screen, "kitHelp")->helpKey(), QStringLiteral("onboarding.recoveryKit"));

    press(screen, "kitDownload");
    ASSERT_SOON(shown(screen, "kitMessage"));
    EXPECT_EQ(text(screen, "kitMessage"), QStringLiteral("Recovery kit saved"));
    EXPECT_FALSE(shown(screen, "kitHint"));
    ASSERT_TRUE(enabled(screen, "kitContinue"));

    QFile file(savedPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file puts a warning and a blank line before the kit, while the screen's text and the
    // copy hold the kit alone.
    EXPECT_EQ(file.readAll(),
              "This code IS your vault key. Anyone with it can read your vault. Store it offline.\n\n" + kKit.toUtf8());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(savedPath()).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
    // owner, nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    press(screen, "kitContinue");
    EXPECT_EQ(closes, 1);
}

TEST_F(RecoveryKitScreenTest, ASecondDownloadReplacesTheFileOrLinkOfThatNameWithoutWritingThrough) {
    // Something already lies under the kit's name: a readable file, then a link to a file elsewhere.
    const QString elsewhere = folder.path() + QStringLiteral("/elsewhere.txt");
    for (bool link : {false, true}) {
        // QFile::copy and QFile::link refuse an existing target, so the kit saved in the previous
        // round has to go first.
        QFile::remove(savedPath());
        QFile other(elsewhere);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
        other.write("untouched");
        other.close();
        if (link) {
            ASSERT_TRUE(QFile::link(elsewhere, savedPath()));
        } else {
            ASSERT_TRUE(QFile::copy(elsewhere, savedPath()));
            // This gives mode 0644. A save that wrote into the existing file would keep that mode
            // and fail the 0600 check below.
            QFile::setPermissions(savedPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadOther | QFileDevice::ReadGroup);
        }
        // The first save meets the prepared file or link, the second meets the kit just saved.
        EXPECT_TRUE(tesra::test::await(downloadRecoveryKit(kKit, folder.path())));
        EXPECT_TRUE(tesra::test::await(downloadRecoveryKit(kKit, folder.path()))) << "twice, the same name";

        const QFileInfo saved(savedPath());
        EXPECT_FALSE(saved.isSymLink()) << link;
        struct stat info {};
        // Unlike stat, lstat does not follow a link, so the mode read here belongs to the entry
        // under the kit's name itself.
        ASSERT_EQ(::lstat(QFile::encodeName(savedPath()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << link;
        QFile read(elsewhere);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_EQ(read.readAll(), "untouched") << link;
        // The two entries are elsewhere.txt and the kit. Hidden is included because a leftover
        // whose name starts with a dot would otherwise not be counted.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
    }
    EXPECT_THROW(tesra::test::await(downloadRecoveryKit(kKit, QString())), std::runtime_error);
}

TEST_F(RecoveryKitScreenTest, FailedDownloadsSayWhyAndLeaveContinueAsItWas) {
    bool answer = false;
    bool fail = false;
    // Both flags are captured by reference and read when the download runs, so one screen can go
    // through different outcomes.
    auto* screen = open(true, [&](QString) -> QCoro::Task<bool> {
        if (fail) throw std::runtime_error("disk full");
        co_return answer;
    });
    // The order matters: the third step saves and opens the gate, and the fourth shows that a
    // later failure does not shut it. Neighbouring messages differ, so the wait below cannot be
    // met by the text of the step before.
    const struct {
        bool fail;
        bool answer;
        const char* message;
        bool continueAfter;
    } steps[] = {
        {false, false, "Not saved yet", false},
        {true, false, "Could not save the recovery kit", false},
        {false, true, "Recovery kit saved", true},
        {true, false, "Could not save the recovery kit", true}, // a saved kit stays saved
    };
    for (const auto& step : steps) {
        fail = step.fail;
        answer = step.answer;
        press(screen, "kitDownload");
        ASSERT_SOON_EQ(text(screen, "kitMessage"), QString::fromLatin1(step.message));
        EXPECT_EQ(enabled(screen, "kitContinue"), step.continueAfter) << step.message;
    }
}

TEST_F(RecoveryKitScreenTest, AsAViewerItContinuesAtOnceAndCopiesOnlyTheKit) {
    auto* screen = open(false, [this](QString kit) { return intoFolder(std::move(kit)); });
    EXPECT_TRUE(enabled(screen, "kitContinue"));
    EXPECT_FALSE(shown(screen, "kitHint"));
    EXPECT_EQ(test::child<widgets::LearnMore>(screen, "kitHelp")->helpKey(), QStringLiteral("privacy.recoveryKit"));
    EXPECT_EQ(text(screen, "kitText"), kKit);

    press(screen, "kitCopy");
    EXPECT_EQ(copies, QStringList{kKit});
    EXPECT_EQ(text(screen, "kitCopy"), QStringLiteral("Copied"));
    time.advance(1000);
    press(screen, "kitCopy");
    // The copies happen at 0 and 1000 ms. At 2000 ms the first copy's 1600 ms have passed but the
    // label stays; it reverts at 1000 + 1600 = 2600 ms.
    time.advance(1000);
    EXPECT_EQ(text(screen, "kitCopy"), QStringLiteral("Copied")) << "1.6 s counts from the second copy";
    time.advance(600);
    EXPECT_EQ(text(screen, "kitCopy"), QStringLiteral("Copy"));

    screen->findChild<widgets::GhostIconButton*>(QStringLiteral("drillBack"))->tap();
    EXPECT_EQ(closes, 1);
}

// The download would answer true after one second, which on an open screen shows the message and
// enables Continue.
TEST_F(RecoveryKitScreenTest, AResultAfterTheScreenClosedChangesNothing) {
    auto* screen = open(true, [this](QString) -> QCoro::Task<bool> {
        co_await time.sleep(std::chrono::seconds(1));
        co_return true;
    });
    press(screen, "kitDownload");
    screen->close();
    time.advance(1000);
    QCoreApplication::processEvents();
    // Visibility is measured relative to the screen, so the screen being hidden by close() is not
    // enough to make this pass.
    EXPECT_FALSE(shown(screen, "kitMessage"));
    EXPECT_FALSE(screen->canContinue());
}

} // namespace
} // namespace tesra::ui
