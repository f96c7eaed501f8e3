#include "app/capture/clipboard_capture.h"
#include "platform/apps/app_keys.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/log/app_log.h"

#include "../shell/shell_fixture.h"

#include <QBuffer>
#include <QImage>

#include <sys/stat.h>

namespace tesra::test {
namespace {

using namespace std::chrono_literals;
namespace flavour = platform::flavour;

const QString kText = QString::fromLatin1(flavour::kText);
const QString kPng = QString::fromLatin1(flavour::kPng);
const QString kHtml = QString::fromLatin1(flavour::kHtml);
const QString kRtf = QString::fromLatin1(flavour::kRtf);
const QString kSourceUrl = QString::fromLatin1(flavour::kSourceUrl);
const QString kClipboard = QStringLiteral("tesra/clipboard");

QByteArray pngBytes() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The capture over a loaded repository, the fake host and a scripted pasteboard; the application state is not
// started, so only the capture writes to the repository.
class ClipboardCaptureTest : public ShellFixture {
protected:
    platform::FakePasteboard pasteboard;
    bool pausedNow = false;
    QList<int> tooLarge;
    std::unique_ptr<app::ClipboardCapture> capture;
    platform::AppLog log{[this] { return dir.file(QStringLiteral("logs")); }, time};

    void adjust(repo::LocalDeskRepoDeps& deps) override { deps.log = &log; }

    [[nodiscard]] QStringList logLines() const {
        QFile file(log.filePath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    void SetUp() override {
        ShellFixture::SetUp();
        host.answer(kClipboard, QStringLiteral("shouldBeIgnored"), false);
        host.answer(kClipboard, QStringLiteral("filePaths"), QVariantList());
        host.answer(kClipboard, QStringLiteral("rawImage"), QVariant());
        host.answer(QStringLiteral("tesra/frontmost"), QStringLiteral("copyContext"), QVariant());
        repo->onTooLarge = [this](int mb) { tooLarge.append(mb); };
        capture = std::make_unique<app::ClipboardCapture>(*repo, host, pasteboard, [this] { return pausedNow; });
    }

    void TearDown() override {
        capture.reset();
        ShellFixture::TearDown();
    }

    void copyText(const QString& text) { pasteboard.offer(kText, text.toUtf8()); }
    void copyFiles(const QStringList& paths) {
        QVariantList list;
        for (const QString& path : paths)
            list.append(path);
        host.answer(kClipboard, QStringLiteral("filePaths"), list);
    }
    void frontmost(const QString& bundleId, const QString& name) {
        host.answer(QStringLiteral("tesra/frontmost"), QStringLiteral("frontmost"),
                    QVariantMap{{QStringLiteral("bundleId"), bundleId}, {QStringLiteral("name"), name}});
    }
    void run() { await(capture->onClipboardChanged()); }

    [[nodiscard]] QStringList contents() const {
        QStringList texts;
        for (const auto& item : repo->all())
            texts.append(item.content.value_or(QString()));
        texts.sort();
        return texts;
    }
    [[nodiscard]] QList<models::Kind> kinds() const {
        QList<models::Kind> all;
        for (const auto& item : repo->all())
            all.append(item.kind);
        return all;
    }
    QString writeFile(const QString& name, qint64 size) {
        QFile file(dir.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return file.fileName();
    }
};

TEST_F(ClipboardCaptureTest, SkippedCopiesLeaveNoTrace) {
    const QString blockedKey =
        *platform::macAppKey(QStringLiteral("com.example.VaultKeeper"), QStringLiteral("VaultKeeper"));
    repo->settings().addCaptureBlock(blockedKey);
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"paused", [&] { pausedNow = true; }},
        {"ignored by the host", [&] { host.answer(kClipboard, QStringLiteral("shouldBeIgnored"), true); }},
        {"blocklisted application",
         [&] { frontmost(QStringLiteral("com.example.VaultKeeper"), QStringLiteral("VaultKeeper")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        copyText(QStringLiteral("hunter2"));
        run();
        EXPECT_TRUE(repo->all().isEmpty());
        pausedNow = false;
        host.answer(kClipboard, QStringLiteral("shouldBeIgnored"), false);
        host.answer(QStringLiteral("tesra/frontmost"), QStringLiteral("frontmost"), QVariant());
    }
    // With no frontmost application known, the blocklist is not consulted.
    run();
    EXPECT_EQ(contents(), QStringList{QStringLiteral("hunter2")});
}

TEST_F(ClipboardCaptureTest, CopiedFilesAreCapturedUpToTenAsFilesOrPaths) {
    repo->settings().setMaxItemMb(1);
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(writeFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')), 10 + i));
    copyFiles(twelve);
    copyText(QStringLiteral("never read when files are offered"));
    run();
    EXPECT_EQ(repo->all().size(), 10);
    for (const auto& item : repo->all()) {
        EXPECT_EQ(item.kind, models::Kind::file);
        EXPECT_NE(item.filename, QStringLiteral("f10.txt"));
        EXPECT_NE(item.filename, QStringLiteral("f11.txt"));
    }
    EXPECT_TRUE(tooLarge.isEmpty());
}

TEST_F(ClipboardCaptureTest, FileLimitAndFilesThatAreNotRegularBecomePathText) {
    repo->settings().setMaxItemMb(1);
    const QString exact = writeFile(QStringLiteral("exact.bin"), 1'048'576);
    const QString over = writeFile(QStringLiteral("over.bin"), 1'048'577);
    const QString fifo = dir.file(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.file(QStringLiteral("folder"));
    QDir().mkpath(folder);
    const QString missing = dir.file(QStringLiteral("missing.txt"));
    copyFiles({exact, over, fifo, folder, missing});
    run();
    QStringList paths;
    int files = 0;
    for (const auto& item : repo->all()) {
        if (item.kind == models::Kind::file) {
            ++files;
            EXPECT_EQ(item.filename, QStringLiteral("exact.bin"));
        } else {
            paths.append(item.content.value_or(QString()));
        }
    }
    EXPECT_EQ(files, 1);
    paths.sort();
    QStringList expected{over, fifo, folder, missing};
    expected.sort();
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(tooLarge, QList<int>{1});
}

TEST_F(ClipboardCaptureTest, PreferencesOffCaptureNothing) {
    const QString file = writeFile(QStringLiteral("a.txt"), 3);
    struct Case {
        const char* name;
        std::function<void()> prefs;
        std::function<void()> copy;
    };
    const Case cases[] = {
        {"files off", [&] { repo->settings().setCaptureFiles(false); }, [&] { copyFiles({file}); }},
        // The image decides the copy: its text flavour is not taken instead.
        {"images off, image with text", [&] { repo->settings().setCaptureImages(false); },
         [&] {
             pasteboard.offer(kPng, pngBytes());
             copyText(QStringLiteral("alt text"));
         }},
        {"text off", [&] { repo->settings().setCaptureText(false); }, [&] { copyText(QStringLiteral("words")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prefs();
        c.copy();
        run();
        EXPECT_TRUE(repo->all().isEmpty());
        repo->settings().setCaptureFiles(true);
        repo->settings().setCaptureImages(true);
        repo->settings().setCaptureText(true);
        copyFiles({});
        pasteboard.clear();
    }
    pasteboard.offer(kPng, pngBytes());
    copyText(QStringLiteral("alt text"));
    run();
    EXPECT_EQ(kinds(), QList<models::Kind>{models::Kind::photo});
}

// A value longer than the size limit is not read to its end: the pasteboard's longest value follows the preference
// (a little past it), and a flavour given up there gets the too-large notice, as a file over the limit does, and
// stores nothing; with its kind of capture off, not even the notice.
TEST_F(ClipboardCaptureTest, AFlavourLongerThanTheSizeLimitIsToldTooLargeAndNotStored) {
    capture->start();
    repo->settings().setMaxItemMb(1);
    const qint64 longest = 1'048'576 + app::ClipboardCapture::kPastLimitBytes;
    EXPECT_EQ(pasteboard.longestValue(), longest);
    struct Case {
        const char* name;
        QString type;
        bool captureOn;
    };
    const Case cases[] = {
        {"text", kText, true},
        {"image", kPng, true},
        {"text with text capture off", kText, false},
        {"image with image capture off", kPng, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tooLarge.clear();
        repo->settings().setCaptureText(c.type != kText || c.captureOn);
        repo->settings().setCaptureImages(c.type != kPng || c.captureOn);
        pasteboard.clear();
        pasteboard.offer(c.type, QByteArray(qsizetype(longest) + 1, 'x'));
        run();
        if (c.captureOn) {
            EXPECT_EQ(tooLarge, QList<int>{1});
        } else {
            EXPECT_TRUE(tooLarge.isEmpty());
        }
        EXPECT_TRUE(repo->all().isEmpty());
    }
}

// Read whole just past the limit, the store measures the text as it keeps it: one at the limit with blank lines
// after it is stored, one a byte over it is told too large.
TEST_F(ClipboardCaptureTest, ATextJustPastTheLimitIsMeasuredWithoutItsTrailingSpace) {
    capture->start();
    repo->settings().setMaxItemMb(1);
    pasteboard.offer(kText, QByteArray(1'048'576, 'x') + "\n\n  \n");
    run();
    ASSERT_EQ(repo->all().size(), 1);
    EXPECT_EQ(repo->all().first().content->size(), 1'048'576);
    EXPECT_TRUE(tooLarge.isEmpty());

    pasteboard.clear();
    pasteboard.offer(kText, QByteArray(1'048'577, 'y') + "\n");
    run();
    EXPECT_EQ(tooLarge, QList<int>{1});
    EXPECT_EQ(repo->all().size(), 1);
}

TEST_F(ClipboardCaptureTest, RichFlavoursAndSourceAddressAreDroppedWhenLate) {
    const QString text = QStringLiteral("copied words");
    struct Case {
        std::chrono::milliseconds htmlDelay;
        std::chrono::milliseconds urlDelay;
        bool htmlKept;
        bool urlKept;
    };
    for (const Case& c : {Case{100ms, 100ms, true, true}, Case{450ms, 350ms, false, false}}) {
        SCOPED_TRACE(c.htmlDelay.count());
        pasteboard.offer(kHtml, "<b>copied</b> words", c.htmlDelay);
        pasteboard.offer(kRtf, "{\\rtf1 copied words}");
        pasteboard.offer(kSourceUrl, "https://example.org/page", c.urlDelay);
        const app::RichFlavors rich = await(capture->readRichFlavors(text));
        EXPECT_EQ(rich.html.has_value(), c.htmlKept);
        EXPECT_EQ(rich.rtf, QByteArray("{\\rtf1 copied words}"));
        const auto context = await(capture->readCopyContext(text));
        EXPECT_EQ(context.has_value(), c.urlKept);
        if (c.urlKept) {
            EXPECT_EQ(context->url, QStringLiteral("https://example.org/page"));
        }
    }
}

TEST_F(ClipboardCaptureTest, TextOverTheLimitIsPassedOnWithoutItsRichFlavours) {
    repo->settings().setMaxItemMb(1);
    pasteboard.offer(kHtml, "<b>x</b>");
    pasteboard.offer(kRtf, "{\\rtf1 x}");
    const app::RichFlavors rich = await(capture->readRichFlavors(QString(1'048'577, u'x')));
    EXPECT_FALSE(rich.html || rich.rtf);
    EXPECT_FALSE(pasteboard.wasRead(kHtml) || pasteboard.wasRead(kRtf));
}

// The clipboard is live: each change is read at once, while its owner still holds it, whatever the read before it
// waits for; what was read is stored in the order of the changes, so a slow read holds up the ones after it.
TEST_F(ClipboardCaptureTest, EachChangeIsReadAtOnceAndStoredInTheOrderOfTheChanges) {
    pasteboard.offer(kText, "first", 150ms);
    auto firstRun = capture->onClipboardChanged();
    copyText(QStringLiteral("second"));
    auto second = capture->onClipboardChanged();
    copyText(QStringLiteral("third"));
    auto third = capture->onClipboardChanged();
    await(std::move(second));
    await(std::move(third));
    EXPECT_TRUE(repo->all().isEmpty()) << "stored before the copy made first";
    await(std::move(firstRun));
    EXPECT_EQ(contents(), (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
}

// A copy whose text never comes whole is told and logged once; one whose owner was replaced before it could be read
// (its read found the next owner's copy) is logged once.
TEST_F(ClipboardCaptureTest, ACopyGivenUpIsToldAndLoggedAndOneReplacedBeforeItWasReadIsLogged) {
    QList<repo::CaptureFailure> notices;
    repo->capture().onFailed = [&](repo::CaptureFailure why) { notices.append(why); };
    pasteboard.offer(kText, "never whole", app::ClipboardCapture::kContentLimit + 100ms);
    run();
    EXPECT_EQ(notices, QList{repo::CaptureFailure::notReadWhole});
    EXPECT_TRUE(repo->all().isEmpty());
    ASSERT_FALSE(pasteboard.reads().isEmpty());
    EXPECT_EQ(pasteboard.reads().front().patience, platform::Patience::whileAnswering);
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].contains(QStringLiteral("[error] [capture] copy not stored")));

    pasteboard.offer(kText, "the second owner's", 50ms);
    auto first = capture->onClipboardChanged();
    auto second = capture->onClipboardChanged();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(contents(), QStringList{QStringLiteral("the second owner's")});
    EXPECT_EQ(notices.size(), 1);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("replaced on the clipboard before it could be read")));
}

// An owner that answers with whatever it holds gives no sign that a copy was replaced before it was read: the read
// finds the newer copy, and the newer change is told only after that read came back (it is heard on another thread).
// Made in a burst while an earlier copy is still being read, every copy lost that way is logged once, and each copy
// read is stored once.
TEST_F(ClipboardCaptureTest, EveryCopyOfABurstReadAsALaterOneIsLoggedOnce) {
    for (const int copies : {2, 5}) {
        SCOPED_TRACE(copies);
        const QString last = QStringLiteral("the last of %1").arg(copies);
        pasteboard.offer(kText, "held back " + QByteArray::number(copies), 150ms);
        auto held = capture->onClipboardChanged();
        // Replaced by the last copy before any of them was read; each is told once its read came back.
        pasteboard.offer(kText, last.toUtf8());
        for (int i = 0; i < copies; ++i)
            await(capture->onClipboardChanged());
        await(std::move(held));
        EXPECT_EQ(contents().count(last), 1);
        const QStringList lines =
            logLines().filter(QStringLiteral("replaced on the clipboard before it could be read"));
        EXPECT_EQ(lines.size(), copies - 1) << logLines().join(u'\n').toStdString();
        QFile(log.filePath()).remove();
    }
    EXPECT_EQ(repo->all().size(), 4);
}

TEST_F(ClipboardCaptureTest, WholePasteboardRecordForTheHotkeys) {
    copyText(QStringLiteral("  spaced  "));
    pasteboard.offer(kHtml, "<i>spaced</i>");
    auto content = await(capture->readClipboardContent());
    EXPECT_EQ(content.text, QStringLiteral("  spaced  "));
    EXPECT_EQ(content.html, QStringLiteral("<i>spaced</i>"));
    EXPECT_FALSE(content.image);

    // Preferences do not apply: the user asked for this capture.
    repo->settings().setCaptureImages(false);
    pasteboard.offer(kPng, pngBytes());
    content = await(capture->readClipboardContent());
    EXPECT_TRUE(content.image && !content.text);

    copyFiles({QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")});
    content = await(capture->readClipboardContent());
    EXPECT_EQ(content.paths, (QStringList{QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")}));
    EXPECT_FALSE(content.image || content.text);
}

} // namespace
} // namespace tesra::test
