/*
 * Tests how an item or a bare text reaches the clipboard, and how a secret is wiped from it later.
 * Texts and files go through the host's clipboard channel, with the toolkit clipboard as the last
 * resort; photos go to the toolkit as PNG and are marked sensitive through the host. The fixture
 * records host calls, remembered content and picks for the tests to compare. The host's text
 * writes are mirrored into the toolkit, which lets the scrub compare text when there is no change
 * count. Time moves by time.advance() alone.
 */
#include "data/repo/output/pasteboard_output.h"

#include "data/prefs/preferences.h"
#include "data/repo/capture/capture_memory.h"
#include "fakes/fake_toolkit_clipboard.h"
#include "fakes/time/manual_time.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/fake/fake_host.h"

#include "support/coro.h"
#include "support/image_bytes.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::repo;
using tesra::test::await;
using tesra::test::imageBytes;

namespace {

const QString kClip = QStringLiteral("tesra/clipboard");

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves that
// it exists.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QCoro::Task<bool> blobAlwaysHere(models::Tesra) { co_return true; }

models::Tesra textItem(const QString& uid, const QString& content) {
    return models::Tesra{.uid = uid, .createdAt = 1, .updatedAt = 1, .content = content};
}

// The fingerprint is taken from the present content, so the item must have content, and changing
// that content afterwards leaves the rich body stale.
models::Tesra withRich(models::Tesra item) {
    item.rich =
        models::RichBody::create(models::richFingerprint(*item.content), QStringLiteral("<b>hi</b>"), std::nullopt);
    return item;
}

models::Tesra secret(models::Tesra item) {
    item.tags.append(QStringLiteral("secret"));
    return item;
}

// The blob key is derived from the uid, so a test has to store the bytes under the matching name:
// uid p needs putBlob with key-p.
models::Tesra blobItem(models::Kind kind, const QString& uid, std::optional<QString> filename) {
    return models::Tesra{.uid = uid,
                         .createdAt = 1,
                         .updatedAt = 1,
                         .kind = kind,
                         .filename = std::move(filename),
                         .blobKey = QStringLiteral("key-") + uid};
}

class PasteboardOutputTest : public testing::Test {
protected:
    PasteboardOutputTest() {
        QDir().mkpath(dir.file(QStringLiteral("blobs")));
        // Answered through a lambda so that a test can change the count between a write and the
        // timer that compares it.
        host.answerWith(kClip, QStringLiteral("changeCount"), [this](const QVariant&) { return changeCount; });
        for (const char* method : {"writeFile", "markSensitive", "clear"})
            host.answer(kClip, QString::fromLatin1(method), true);
        // The host's text writes land on the same pasteboard the toolkit reads.
        for (const char* method : {"writeSensitiveText", "writeRich"}) {
            host.answerWith(kClip, QString::fromLatin1(method), [this](const QVariant& args) {
                toolkit.current = args.toMap().value(QStringLiteral("text")).toString();
                return true;
            });
        }
    }

    PasteboardOutput& output() {
        if (!m_output) {
            m_output = std::make_unique<PasteboardOutput>(
                bridge, toolkit, time, prefs,
                PasteboardOutputDeps{
                    .ensureBlob = blobAlwaysHere,
                    .blobFile = [this](const models::Tesra& item) -> std::optional<QString> {
                        const QString path = dir.file(QStringLiteral("blobs/") + item.blobKey.value_or(QString()));
                        // A key without a file on disk yields nothing, which is how the tests
                        // present a blob that is not on this device.
                        if (item.blobKey && QFileInfo(path).isFile()) return path;
                        return std::nullopt;
                    },
                    .rememberText =
                        [this](const QString& text, std::optional<quint32> hash) {
                            rememberedText = {text, hash};
                        },
                    .rememberBlob =
                        [this](const QByteArray& bytes, const QString& uid) {
                            rememberedBlob = {bytes, uid};
                        },
                    .recordPick =
                        [this](const models::Tesra& item) {
                            picks.append(item.uid);
                            // Counts host calls of every kind made so far, change count reads
                            // included, so zero means that the host had not been touched when the
                            // pick was recorded.
                            writesAtPick = int(host.calls().size());
                        },
                    .outgoingFolder = outgoing,
                });
        }
        return *m_output;
    }

    void putBlob(const QString& key, const QByteArray& bytes) {
        QFile file(dir.file(QStringLiteral("blobs/") + key));
        // ASSERT_TRUE returns from this helper alone; the failure is recorded, but the calling
        // test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The clipboard calls other than reading the change count, as "method" or "method:argument".
    QStringList writes() const {
        QStringList out;
        for (const auto& call : host.callsTo(kClip)) {
            if (call.method == u"changeCount") continue;
            const QVariantMap args = call.arguments.toMap();
            QString entry = call.method;
            if (args.contains(QStringLiteral("text"))) entry += u':' + args.value(QStringLiteral("text")).toString();
            if (args.contains(QStringLiteral("path"))) entry += u':' + args.value(QStringLiteral("path")).toString();
            out.append(entry);
        }
        return out;
    }

    int clears() const { return int(host.callsTo(kClip, QStringLiteral("clear")).size()); }

    test::TempDir dir;
    QString outgoing = dir.file(QStringLiteral("outgoing"));
    platform::FakeHost host;
    platform::ClipboardBridge bridge{host};
    FakeToolkitClipboard toolkit;
    ManualTime time;
    prefs::Preferences prefs;
    // Starts non-zero, because zero stands for an unknown count in these tests.
    qint64 changeCount = 7;
    std::optional<std::pair<QString, std::optional<quint32>>> rememberedText;
    std::optional<std::pair<QByteArray, QString>> rememberedBlob;
    QStringList picks;
    int writesAtPick = -1;

private:
    // Declared last, so it is destroyed first and its hooks do not outlive the fields they
    // capture.
    std::unique_ptr<PasteboardOutput> m_output;
};

TEST_F(PasteboardOutputTest, TextGoesOutSensitiveWithItsRichBodyOnlyWhenAllowedAndCurrent) {
    struct Case {
        const char* name;
        models::Tesra item;
        bool pasteRich;
        QStringList want;
        bool richHashRemembered;
    };
    const models::Tesra plain = textItem(QStringLiteral("a"), QStringLiteral("hello"));
    models::Tesra edited = withRich(plain);
    edited.content = QStringLiteral("hello again"); // the rich body belongs to the old text
    // The expected calls use the method:argument form of writes(). Just one row wants writeRich:
    // its body matches the text, rich paste is on and the item is no secret.
    const QList<Case> cases{
        {"plain text", plain, true, {QStringLiteral("writeSensitiveText:hello")}, false},
        {"rich text", withRich(plain), true, {QStringLiteral("writeRich:hello")}, true},
        {"rich text, rich paste off", withRich(plain), false, {QStringLiteral("writeSensitiveText:hello")}, false},
        {"rich body of an older text", edited, true, {QStringLiteral("writeSensitiveText:hello again")}, false},
        {"secret with rich body", secret(withRich(plain)), true, {QStringLiteral("writeSensitiveText:hello")}, false},
        {"no content: the file name",
         models::Tesra{.uid = QStringLiteral("f"), .filename = QStringLiteral("n.txt")},
         true,
         {QStringLiteral("writeSensitiveText:n.txt")},
         false},
        {"neither content nor file name", models::Tesra{.uid = QStringLiteral("e")}, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One output object serves all the cases, so the calls and the remembered text of the
        // previous case are dropped first; otherwise they would be taken for results of this one.
        host.clearCalls();
        rememberedText.reset();
        // From the second case on this changes after the output was built, so the setting has to
        // be read at each put.
        prefs.pasteRichText = c.pasteRich;
        await(output().putOnClipboard(c.item));
        EXPECT_EQ(writes(), c.want);
        EXPECT_TRUE(toolkit.texts.isEmpty());
        if (c.want.isEmpty()) continue;
        ASSERT_TRUE(rememberedText);
        // The hash of the rich body is remembered just when that body went out; a plain write must
        // pass none, even for an item that has one.
        EXPECT_EQ(rememberedText->second, c.richHashRemembered ? richMemoryHash(c.item.rich) : std::nullopt);
        if (c.richHashRemembered) {
            const QVariantMap args = host.callsTo(kClip, QStringLiteral("writeRich")).first().arguments.toMap();
            EXPECT_EQ(args.value(QStringLiteral("sensitive")), QVariant(true));
            EXPECT_EQ(args.value(QStringLiteral("html")).toString(), QStringLiteral("<b>hi</b>"));
        }
    }
}

TEST_F(PasteboardOutputTest, PhotoGoesOutAsPngMarkedSensitiveAndFallsBackToItsText) {
    const QByteArray png = imageBytes("PNG");
    putBlob(QStringLiteral("key-p"), png);
    await(output().putOnClipboard(blobItem(models::Kind::photo, QStringLiteral("p"), QStringLiteral("p.png"))));
    EXPECT_EQ(toolkit.png, png);
    EXPECT_EQ(writes(), QStringList{QStringLiteral("markSensitive")});
    ASSERT_TRUE(rememberedBlob);
    EXPECT_EQ(rememberedBlob->second, QStringLiteral("p"));

    // Labelled PNG on the pasteboard, so a JPEG goes out converted.
    toolkit.png.reset();
    putBlob(QStringLiteral("key-j"), imageBytes("JPEG"));
    await(output().putOnClipboard(blobItem(models::Kind::photo, QStringLiteral("j"), QStringLiteral("j.jpg"))));
    ASSERT_TRUE(toolkit.png);
    // The leading bytes are the PNG signature, so the JPEG was re-encoded; the decoded size of 3
    // by 2 shows that the picture came through.
    EXPECT_TRUE(toolkit.png->startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(*toolkit.png).size(), QSize(3, 2));

    // Not on this device: its text instead.
    host.clearCalls();
    toolkit.png.reset();
    // No bytes were stored under key-q and the item has no content, so its file name is what goes
    // out.
    await(output().putOnClipboard(blobItem(models::Kind::photo, QStringLiteral("q"), QStringLiteral("q.png"))));
    EXPECT_FALSE(toolkit.png);
    EXPECT_EQ(writes(), QStringList{QStringLiteral("writeSensitiveText:q.png")});
}

TEST_F(PasteboardOutputTest, FileIsCopiedIntoThePrivateFolderUnderOneSafeSegment) {
    putBlob(QStringLiteral("key-f"), QByteArrayLiteral("report"));
    await(output().putOnClipboard(
        blobItem(models::Kind::file, QStringLiteral("f"), QStringLiteral("../../etc/my report.pdf"))));

    // Slashes and the space each become an underscore while dots stay: ../../etc/my report.pdf
    // turns into .._.._etc_my_report.pdf. With no separator left, the name cannot lead out of the
    // folder.
    const QString want = outgoing + QStringLiteral("/.._.._etc_my_report.pdf");
    EXPECT_EQ(writes(), QStringList{QStringLiteral("writeFile:") + want}); // no sensitive marker for files
    EXPECT_EQ(readFile(want), QByteArrayLiteral("report"));
    // In Qt's permission flags 0x0070 covers the group and 0x0007 everyone else.
    EXPECT_EQ(QFileInfo(outgoing).permissions() & 0x0077, 0) << "group and others have no access";
    // The name starts with a dot, so the listing needs the Hidden flag. A single entry also shows
    // that no temporary file stays behind.
    EXPECT_EQ(QDir(outgoing).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral(".._.._etc_my_report.pdf")});

    // Copied again: the older copy is replaced.
    putBlob(QStringLiteral("key-f"), QByteArrayLiteral("report v2"));
    await(output().putOnClipboard(
        blobItem(models::Kind::file, QStringLiteral("f"), QStringLiteral("../../etc/my report.pdf"))));
    EXPECT_EQ(readFile(want), QByteArrayLiteral("report v2"));
}

TEST_F(PasteboardOutputTest, FileFallsBackToItsPathAndThenToItsText) {
    putBlob(QStringLiteral("key-f"), QByteArrayLiteral("data"));
    const models::Tesra file = blobItem(models::Kind::file, QStringLiteral("f"), std::nullopt);

    // The host cannot take files: the copy's path as sensitive text.
    host.answer(kClip, QStringLiteral("writeFile"), false);
    await(output().putOnClipboard(file));
    // The item has no file name, so the copy is simply called file.
    const QString copy = outgoing + QStringLiteral("/file");
    EXPECT_EQ(writes(),
              (QStringList{QStringLiteral("writeFile:") + copy, QStringLiteral("writeSensitiveText:") + copy}));
    EXPECT_EQ(rememberedText->first, copy);

    // Neither can it take text: the toolkit's plain pasteboard.
    host.answer(kClip, QStringLiteral("writeSensitiveText"), false);
    await(output().putOnClipboard(file));
    EXPECT_EQ(toolkit.texts, QStringList{copy});
}

TEST_F(PasteboardOutputTest, OutgoingFolderThatIsALinkIsNeverWrittenThrough) {
    const QString elsewhere = dir.file(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    // The link takes the folder's place before the first put, so the output meets it when it comes
    // to use the folder.
    ASSERT_TRUE(QFile::link(elsewhere, outgoing));
    putBlob(QStringLiteral("key-f"), QByteArrayLiteral("data"));

    await(output().putOnClipboard(blobItem(models::Kind::file, QStringLiteral("f"), QStringLiteral("f.txt"))));
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files).isEmpty());
    // There is no writeFile call at all: without a copy there is no path to offer, so the item's
    // file name goes out as text.
    EXPECT_EQ(writes(), QStringList{QStringLiteral("writeSensitiveText:f.txt")});
}

TEST_F(PasteboardOutputTest, PickIsRecordedBeforeTheWrite) {
    await(output().putOnClipboard(textItem(QStringLiteral("a"), QStringLiteral("x"))));
    EXPECT_EQ(picks, QStringList{QStringLiteral("a")});
    EXPECT_EQ(writesAtPick, 0);
    await(output().putTextOnClipboard(QStringLiteral("typed")));
    EXPECT_EQ(picks.size(), 1) << "a bare text is no pick";
}

TEST_F(PasteboardOutputTest, SecretIsClearedAfter30sOnlyWhileThePasteboardIsUnchanged) {
    const models::Tesra key = secret(textItem(QStringLiteral("s"), QStringLiteral("hunter2")));

    await(output().putOnClipboard(key));
    // One millisecond short of 30 seconds nothing is cleared; the next one completes them. The
    // test leaves clearSecretClip alone and so relies on its default being on.
    time.advance(29'999);
    EXPECT_EQ(clears(), 0);
    time.advance(1);
    EXPECT_EQ(clears(), 1);

    // Something else was copied meanwhile: its content stays.
    await(output().putOnClipboard(key));
    // The count was 7 at the put, so 8 when the timer fires means that the pasteboard has been
    // written since.
    changeCount = 8;
    time.advance(30'000);
    EXPECT_EQ(clears(), 1);
    // The timer has run its course even though it cleared nothing.
    EXPECT_FALSE(output().scrub().pending());
}

TEST_F(PasteboardOutputTest, ScrubIsArmedOnlyForSecretsWithTheSettingAndAReadableCount) {
    struct Case {
        const char* name;
        bool secretItem;
        bool clearSetting;
        qint64 count;
        bool cleared;
    };
    // The last row still clears because the host's answer copied the text into toolkit.current,
    // which equals the secret when the timer fires.
    const QList<Case> cases{
        {"secret", true, true, 7, true},
        {"no secret", false, true, 7, false},
        {"setting off", true, false, 7, false},
        {"change count unknown, secret still there", true, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.clearCalls();
        prefs.clearSecretClip = c.clearSetting;
        changeCount = c.count;
        const models::Tesra item = textItem(QStringLiteral("s"), QStringLiteral("hunter2"));
        await(output().putOnClipboard(c.secretItem ? secret(item) : item));
        time.advance(30'000);
        EXPECT_EQ(clears(), c.cleared ? 1 : 0);
    }
}

TEST_F(PasteboardOutputTest, WithoutAChangeCountTheSecretIsRecognisedByItsText) {
    changeCount = 0;
    await(output().putOnClipboard(secret(textItem(QStringLiteral("s"), QStringLiteral("hunter2")))));
    // Must follow the put, because the put itself overwrites toolkit.current with the secret.
    toolkit.current = QStringLiteral("copied elsewhere");
    time.advance(30'000);
    EXPECT_EQ(clears(), 0);

    // Writes the secret back into toolkit.current through the host's answer, so this time the text
    // matches and the clear happens.
    await(output().putTextOnClipboard(QStringLiteral("hunter2"), true));
    time.advance(30'000);
    EXPECT_EQ(clears(), 1);
}

TEST_F(PasteboardOutputTest, LaterWriteCancelsThePendingScrub) {
    await(output().putOnClipboard(secret(textItem(QStringLiteral("s"), QStringLiteral("hunter2")))));
    time.advance(10'000);
    await(output().putOnClipboard(textItem(QStringLiteral("n"), QStringLiteral("not secret"))));
    // The change count stays at 7 here, so the count alone would not stop a scrub left pending
    // from clearing the later text; the put itself has to cancel it.
    time.advance(60'000);
    EXPECT_EQ(clears(), 0);

    // A sensitive text re-arms it from its own write; a plain text cancels it.
    await(output().putTextOnClipboard(QStringLiteral("hunter2"), true));
    time.advance(20'000);
    await(output().putTextOnClipboard(QStringLiteral("hunter3"), true));
    time.advance(20'000);
    // The first text was due to be cleared at 30 seconds, but the second put at 20 moved that to
    // 50. At 40 nothing has happened yet; ten seconds more bring the one clear.
    EXPECT_EQ(clears(), 0);
    time.advance(10'000);
    EXPECT_EQ(clears(), 1);
    await(output().putTextOnClipboard(QStringLiteral("hunter4"), true));
    await(output().putTextOnClipboard(QStringLiteral("plain")));
    time.advance(60'000);
    EXPECT_EQ(clears(), 1);
    EXPECT_EQ(rememberedText->first, QStringLiteral("plain"));
}

} // namespace
