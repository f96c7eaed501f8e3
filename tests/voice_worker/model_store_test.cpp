/*
 * Runs ModelStore against a real HTTPS server on the loopback address and checks the files it
 * leaves, the progress it reports and the requests it sends. The fixture makes a certificate
 * authority and a served folder for each test; a test then starts a ModelServer, points OpenSSL at
 * the authority with a TrustStore, and calls ensure() with a manifest built from the server's
 * address. What was fetched, and from which byte, is read back from the server's request log. One
 * test drives the worker process instead of the class, and the last checks manifest parsing alone.
 */
#include "voice_worker/models/model_store.h"
#include "voice_worker/support/worker_process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace tesra::voice {
namespace {

// A file that cannot be opened reads as empty, the same as an empty one, so tests that care about
// the difference also ask whether the file exists.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held but does not create its folder, so callers make that first. A short
// write counts as failure.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// True only for a normal exit with code 0 within 60 seconds. A program that cannot be started
// gives false too, since there is nothing to wait for.
bool run(const QString& program, const QStringList& args, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, args);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A certificate authority made for the test, and a server certificate it signed for 127.0.0.1.
struct TestCa {
    QString cert;
    QString serverCert;
    QString serverKey;

    // Makes the authority's self-signed certificate, then a signing request for the server, then
    // the server certificate signed by the authority. The && chain stops at the first step that
    // fails, as the later ones read files of the earlier. The name prefixes the files, so two
    // authorities can share a folder, and -nodes leaves the keys without a passphrase, which would
    // otherwise be asked for.
    static TestCa make(const QString& folder, const QString& name) {
        const QString openssl = QStringLiteral("openssl");
        const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
        TestCa ca{folder + u'/' + name + QStringLiteral("-ca.pem"),
                  folder + u'/' + name + QStringLiteral("-server.pem"),
                  folder + u'/' + name + QStringLiteral("-server.key")};
        const QString caKey = folder + u'/' + name + QStringLiteral("-ca.key");
        const QString csr = folder + u'/' + name + QStringLiteral("-server.csr");
        const QString ext = folder + u'/' + name + QStringLiteral("-ext.cnf");
        // The server is reached by IP address, and TLS clients look for that address in
        // subjectAltName. The signing step adds it from this file, because the request itself does
        // not carry it.
        writeAll(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        const bool made = run(openssl,
                              {"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", caKey, "-out",
                               ca.cert, "-days", "2", "-subj", "/CN=" + name + " Test CA"},
                              folder) &&
                          run(openssl,
                              {"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", ca.serverKey, "-out", csr,
                               "-subj", "/CN=127.0.0.1"},
                              folder) &&
                          run(openssl,
                              {"x509", "-req", "-in", csr, "-CA", ca.cert, "-CAkey", caKey, "-CAcreateserial", "-out",
                               ca.serverCert, "-days", "2", "-extfile", ext},
                              folder);
        EXPECT_TRUE(made);
        return ca;
    }
};

// The loopback HTTPS server of model_server.py over a folder of files, with the log of its requests.
class ModelServer {
public:
    // Blocks until the server prints its first line, which is the port it listens on, so requests
    // can be made as soon as the object exists. The options follow the four positional arguments.
    ModelServer(const QString& root, const TestCa& ca, const QString& log, QStringList options = {}) : m_log(log) {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(TESRA_VOICE_TEST_DIR "/model_server.py"), root, ca.serverCert,
                                    ca.serverKey, log} +
                            options);
        // The port stays 0 when nothing is printed within 30 seconds and becomes 0 when the line
        // is not a number; the check below then fails and shows what the server wrote to its error
        // output.
        if (m_process.waitForReadyRead(30000)) m_port = m_process.readLine().trimmed().toInt();
        EXPECT_GT(m_port, 0) << m_process.readAllStandardError().toStdString();
    }
    // Waits for the killed process to end, so an earlier server is gone before the next case
    // starts another one on the same log file.
    ~ModelServer() {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    [[nodiscard]] QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1/models").arg(m_port); }

    struct Request {
        QString path;
        json::Object headers;
    };
    // Reads the log afresh on each call, so the count grows as a test goes on. Pieces that do not
    // parse are skipped, among them the empty one that split() leaves after a final newline, which
    // would otherwise count as a request.
    [[nodiscard]] QList<Request> requests() const {
        QList<Request> out;
        for (const QByteArray& line : readAll(m_log).split('\n'))
            if (const auto value = json::tryParse(line))
                out.append({value->value("path").stringOr(), value->value("headers").toObject()});
        return out;
    }

private:
    QString m_log;
    QProcess m_process;
    int m_port = 0;
};

// Points OpenSSL's default trust store at a file for one scope.
class TrustStore {
public:
    // Both members are read before the variable is overwritten. The flag is kept beside the value
    // because an empty value alone would not tell whether the variable had been set.
    explicit TrustStore(const QString& file)
        : m_old(qgetenv("SSL_CERT_FILE")), m_had(qEnvironmentVariableIsSet("SSL_CERT_FILE")) {
        qputenv("SSL_CERT_FILE", QFile::encodeName(file));
    }
    // A variable that was not there before is removed, not set to empty, so later code sees the
    // environment as it was.
    ~TrustStore() {
        if (m_had)
            qputenv("SSL_CERT_FILE", m_old);
        else
            qunsetenv("SSL_CERT_FILE");
    }

private:
    QByteArray m_old;
    bool m_had;
};

// The same seed gives the same bytes on every run, and the size only decides where the sequence
// stops. The unsigned arithmetic wraps at 32 bits, which is well defined, and the top byte of each
// state is used: seed 7 leads to 1025555898, whose top byte is 61. Content without an obvious
// pattern makes a lost, repeated or misplaced block change the file.
QByteArray pseudoRandom(qsizetype size, quint32 seed) {
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = char(seed >> 24);
    }
    return out;
}

// Gives each test its own scratch folder, certificate authority and served files, since GoogleTest
// builds a new fixture object per test. The model folder is left uncreated, so a first ensure()
// also has to make it.
class ModelStoreTest : public testing::Test {
protected:
    void SetUp() override {
        m_ca = TestCa::make(m_scratch.path(), QStringLiteral("good"));
        QDir().mkpath(served());
        writeAll(served() + QStringLiteral("/big.bin"), m_big);
        writeAll(served() + QStringLiteral("/small.txt"), m_small);
    }

    QString served() const { return m_scratch.path() + QStringLiteral("/served"); }
    QString folder() const { return m_scratch.path() + QStringLiteral("/voice-models"); }
    QString log() const { return m_scratch.path() + QStringLiteral("/requests.jsonl"); }
    QString file(const QString& name) const { return folder() + u'/' + name; }

    // Describes the two served files by their real sizes and digests; bigSha replaces the digest
    // of big.bin alone. The order matters: small.txt comes first, so progress starts with it and a
    // fault that hits any file shows up there.
    Manifest manifest(const QString& baseUrl, std::optional<QString> bigSha = std::nullopt) const {
        auto sha = [](const QByteArray& bytes) {
            return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        };
        return Manifest{baseUrl,
                        QStringLiteral("v1"),
                        {{QStringLiteral("small.txt"), m_small.size(), sha(m_small)},
                         {QStringLiteral("big.bin"), m_big.size(), bigSha.value_or(sha(m_big))}}};
    }

    struct Run {
        std::optional<QString> failure; // the sentence, when ensure failed
        bool cancelled = false;
        QList<std::pair<qint64, qint64>> progress;
    };
    // Turns the two expected exceptions into fields of the result, so a test can check the outcome
    // and the progress made before it. The cancel callback compares the number of reports so far
    // with the limit: 2 asks to stop once two reports are in, and the default of -1 never does.
    Run ensure(const Manifest& m, const QString& bundled = {}, int cancelAfterReports = -1) const {
        Run run;
        try {
            ModelStore(m, bundled)
                .ensure(
                    folder(),
                    [&](qint64 received, qint64 total) {
                        run.progress.append({received, total});
                    },
                    [&] { return cancelAfterReports >= 0 && run.progress.size() >= cancelAfterReports; });
        } catch (const DownloadCancelled&) {
            run.cancelled = true;
        } catch (const ModelError& e) {
            run.failure = QString::fromUtf8(e.what());
        }
        return run;
    }

    QTemporaryDir m_scratch;
    TestCa m_ca;
    // Two full blocks and a remainder, 2109497 bytes, so a download covers whole blocks as well as
    // a short last one.
    const QByteArray m_big = pseudoRandom(2 * ModelStore::kBlock + 12345, 7);
    const QByteArray m_small = "engine standin\ntone 440 one\n";
};

TEST_F(ModelStoreTest, DownloadsVerifiesAndNeverFetchesACompleteFileAgain) {
    ModelServer server(served(), m_ca, log());
    const TrustStore trust(m_ca.cert);
    const Manifest m = manifest(server.baseUrl());

    const Run first = ensure(m);
    ASSERT_FALSE(first.failure) << first.failure->toStdString();
    EXPECT_EQ(readAll(file("big.bin")), m_big);
    EXPECT_EQ(readAll(file("small.txt")), m_small);
    EXPECT_FALSE(QFileInfo::exists(file("big.bin.partial")));
    // One report per block: the small file in one, the big one in three.
    const qint64 total = m.totalBytes();
    // Received bytes add up across the files: 28 for the small one, then 1048604, 2097180 and
    // finally 2109525, the total.
    EXPECT_EQ(first.progress, (QList<std::pair<qint64, qint64>>{{m_small.size(), total},
                                                                {m_small.size() + ModelStore::kBlock, total},
                                                                {m_small.size() + 2 * ModelStore::kBlock, total},
                                                                {total, total}}));
    const QList<ModelServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, QStringLiteral("/models/small.txt"));
    for (const auto& request : requests) {
        EXPECT_EQ(request.headers.value("user-agent"), json::Value("TesraVoice/1"));
        EXPECT_FALSE(request.headers.contains("range"));
    }

    // Present and verified: reported per file, not fetched.
    const Run second = ensure(m);
    EXPECT_FALSE(second.failure);
    EXPECT_EQ(second.progress, (QList<std::pair<qint64, qint64>>{{m_small.size(), total}, {total, total}}));
    EXPECT_EQ(server.requests().size(), 2);

    // One wrong byte: fetched again from scratch, and the final file replaced only by a verified one.
    QByteArray damaged = m_big;
    // Flipping one bit keeps the size, so only the digest can reveal the damage.
    damaged[100] = char(damaged[100] ^ 1);
    writeAll(file("big.bin"), damaged);
    EXPECT_FALSE(ensure(m).failure);
    EXPECT_EQ(readAll(file("big.bin")), m_big);
    ASSERT_EQ(server.requests().size(), 3);
    // The damaged file lay under the final name and is not taken as a partial one, so the request
    // asks for the whole file.
    EXPECT_FALSE(server.requests().last().headers.contains("range"));
}

TEST_F(ModelStoreTest, PartialFilesResumeWithARangeOrStartOver) {
    struct Case {
        const char* name;
        QStringList serverOptions;
        qsizetype partial;
        std::optional<QString> range; // the Range header sent
        std::optional<QString> failure;
    };
    const Case cases[] = {
        {"resumed from its size", {}, ModelStore::kBlock, QStringLiteral("bytes=1048576-"), std::nullopt},
        {"as large as the file: fetched from byte 0", {}, 2 * ModelStore::kBlock + 12345, std::nullopt, std::nullopt},
        {"larger than the file: fetched from byte 0", {}, 3 * ModelStore::kBlock, std::nullopt, std::nullopt},
        {"a server that ignores the range: started over",
         {"--ignore-range"},
         5000,
         QStringLiteral("bytes=5000-"),
         std::nullopt},
        {"a range answer that starts elsewhere",
         {"--bad-range"},
         5000,
         QStringLiteral("bytes=5000-"),
         QStringLiteral("Invalid model download range")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        // The log would otherwise still hold the previous case's requests and spoil the count of
        // one below.
        QFile::remove(log());
        ModelServer server(served(), m_ca, log(), c.serverOptions);
        const TrustStore trust(m_ca.cert);
        QDir().mkpath(folder());
        // With the small file already complete, big.bin is the one file left to request.
        writeAll(file("small.txt"), m_small);
        // A partial file that holds the start of the real one (and junk past its end when longer).
        writeAll(file("big.bin.partial"), (m_big + pseudoRandom(c.partial, 9)).left(c.partial));

        const Run run = ensure(manifest(server.baseUrl()));
        EXPECT_EQ(run.failure, c.failure);
        const QList<ModelServer::Request> requests = server.requests();
        ASSERT_EQ(requests.size(), 1);
        const json::Value range = requests[0].headers.value("range");
        // A header that was not sent comes back as a null value, which becomes nullopt to match
        // the cases that expect no range.
        EXPECT_EQ(range.isNull() ? std::nullopt : std::optional(range.toString()), c.range);
        if (!c.failure) {
            EXPECT_EQ(readAll(file("big.bin")), m_big);
        }
        // Bytes kept from the partial file must not be counted again after a fresh start: 5000 of
        // them counted twice would end at 2114525 of 2109525.
        for (const auto& [received, total] : run.progress)
            EXPECT_LE(received, total);
    }
}

TEST_F(ModelStoreTest, FailuresKeepTheFinalNameForVerifiedFilesOnly) {
    struct Case {
        const char* name;
        QStringList serverOptions;
        bool wrongSha;
        QString failure;
        const char* failing; // the file whose download failed
        bool partialStays;
    };
    // The two failures treat the partial file differently. With too many bytes it stays; after a
    // wrong digest it must go, because resuming from bytes already known to be wrong could not
    // give a good file. The extra bytes hit small.txt, the first file in the manifest.
    const Case cases[] = {
        {"more bytes than the manifest says",
         {"--extra", "10"},
         false,
         QStringLiteral("Model download exceeds expected size"),
         "small.txt",
         true},
        {"a digest that does not match",
         {},
         true,
         QStringLiteral("Model checksum failed. Retry the download."),
         "big.bin",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        ModelServer server(served(), m_ca, log(), c.serverOptions);
        const TrustStore trust(m_ca.cert);
        const Run run =
            ensure(manifest(server.baseUrl(), c.wrongSha ? std::optional(QString(64, u'0')) : std::nullopt));
        EXPECT_EQ(run.failure, c.failure);
        const QString failing = QString::fromLatin1(c.failing);
        EXPECT_FALSE(QFileInfo::exists(file(failing)));
        EXPECT_EQ(QFileInfo::exists(file(failing + QStringLiteral(".partial"))), c.partialStays);
    }

    ModelServer server(served(), m_ca, log());
    {
        const TrustStore trust(m_ca.cert);
        Manifest missing = manifest(server.baseUrl());
        // The server has no file of this name, so the request itself fails. No particular sentence
        // is expected, just a failure.
        missing.files[0].name = QStringLiteral("absent.txt");
        EXPECT_TRUE(ensure(missing).failure);
    }
    // A certificate no trusted authority signed.
    const TestCa other = TestCa::make(m_scratch.path(), QStringLiteral("other"));
    // The server still presents the certificate of the first authority, while this store knows
    // only the second. The earlier TrustStore has gone out of scope by now, so the two do not
    // overlap.
    const TrustStore untrusted(other.cert);
    // Earlier downloads left a verified small.txt here, which would make the check for its absence
    // fail.
    QDir(folder()).removeRecursively();
    const Run run = ensure(manifest(server.baseUrl()));
    ASSERT_TRUE(run.failure);
    EXPECT_FALSE(QFileInfo::exists(file("small.txt")));
}

TEST_F(ModelStoreTest, ACancelledDownloadLeavesItsPartialFileToResume) {
    ModelServer server(served(), m_ca, log());
    const TrustStore trust(m_ca.cert);
    const Manifest m = manifest(server.baseUrl());
    // Cancelled after the small file and the first block of the big one.
    const Run cancelled = ensure(m, {}, 2);
    EXPECT_TRUE(cancelled.cancelled);
    // The first report was the small file and the second a block of big.bin, so exactly one block
    // is on disk: cancelling takes effect between blocks and keeps what was written.
    EXPECT_EQ(QFileInfo(file("big.bin.partial")).size(), ModelStore::kBlock);

    EXPECT_FALSE(ensure(m).failure);
    EXPECT_EQ(readAll(file("big.bin")), m_big);
    EXPECT_EQ(server.requests().last().headers.value("range"), json::Value("bytes=1048576-"));
}

TEST_F(ModelStoreTest, TheShippedSetIsUsedBeforeAnyDownload) {
    ModelServer server(served(), m_ca, log());
    const TrustStore trust(m_ca.cert);
    const QString bundled = m_scratch.path() + QStringLiteral("/shipped");
    QDir().mkpath(bundled);
    writeAll(bundled + QStringLiteral("/small.txt"), m_small);
    // A damaged shipped copy of the same size is fetched instead.
    QByteArray damaged = m_big;
    damaged[0] = char(damaged[0] ^ 1);
    writeAll(bundled + QStringLiteral("/big.bin"), damaged);

    EXPECT_FALSE(ensure(manifest(server.baseUrl()), bundled).failure);
    // The shipped copy has to end up in the model folder under its own name, although it was not
    // downloaded.
    EXPECT_EQ(readAll(file("small.txt")), m_small);
    EXPECT_EQ(readAll(file("big.bin")), m_big);
    const QList<ModelServer::Request> requests = server.requests();
    // The single request is for big.bin: the good shipped file costs none, and the damaged one is
    // noticed in spite of its right size.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, QStringLiteral("/models/big.bin"));
}

TEST_F(ModelStoreTest, LinksInTheModelFolderAreReplacedNeverWrittenOrReadThrough) {
    ModelServer server(served(), m_ca, log());
    const TrustStore trust(m_ca.cert);
    const QString outside = m_scratch.path() + QStringLiteral("/outside.bin");
    struct Case {
        const char* name;
        QString link;
        QByteArray outsideBytes; // what the file the link points at holds
    };
    const QList<Case> cases{
        // Resumed or started over, the download would grow the file outside.
        {"partial name", QStringLiteral("big.bin.partial"), m_big.left(1000)},
        {"partial name, nothing there yet", QStringLiteral("big.bin.partial"), {}},
        // A verified copy elsewhere is still not a file of the folder: the engine would open whatever the
        // link points at next time.
        {"final name", QStringLiteral("big.bin"), m_big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        QFile::remove(outside);
        // A null array means that the outside file does not exist, which leaves the link dangling;
        // an empty file would be a different case.
        if (!c.outsideBytes.isNull()) {
            ASSERT_TRUE(writeAll(outside, c.outsideBytes));
        }
        ASSERT_TRUE(QFile::link(outside, file(c.link)));

        const Run run = ensure(manifest(server.baseUrl()));
        ASSERT_FALSE(run.failure) << run.failure->toStdString();
        EXPECT_FALSE(QFileInfo(file("big.bin")).isSymLink());
        EXPECT_EQ(readAll(file("big.bin")), m_big);
        // exists() follows links and is false for a dangling one, so isSymLink() is asked as well
        // to be sure that nothing is left under the partial name.
        EXPECT_FALSE(QFileInfo(file("big.bin.partial")).exists() || QFileInfo(file("big.bin.partial")).isSymLink());
        // Where the link pointed at nothing, a file appearing outside would mean that the download
        // was written through the link.
        EXPECT_EQ(QFileInfo::exists(outside), !c.outsideBytes.isNull());
        EXPECT_EQ(readAll(outside), c.outsideBytes);
    }
}

// The worker itself, as the app runs it: closing its input during the download stops it within a block,
// silently, and the next start resumes the partial file with a range request and goes on to "ready".
TEST_F(ModelStoreTest, TheWorkerResumesADownloadItsInputWasClosedDuring) {
    test::WorkerRoot root(m_scratch.path() + QStringLiteral("/root"));
    root.ship(QStringLiteral("tones.transcribe"), m_small);
    root.shipFromBuild(QStringLiteral("punct_cap_seg_en.onnx"));
    root.shipFromBuild(QStringLiteral("spe_32k_lc_en.model"));
    root.ship(QStringLiteral("big.bin"), m_big);
    const QStringList names = {"tones.transcribe", "punct_cap_seg_en.onnx", "spe_32k_lc_en.model", "big.bin"};
    // The server offers copies of the very files the root holds, so their contents agree with the
    // manifest written from the same names.
    for (const QString& name : names)
        QFile::copy(root.shipped(name), served() + u'/' + name);
    // 64 KiB every 50 ms: a block of 1 MiB takes most of a second.
    ModelServer server(served(), m_ca, log(), {"--pace", "0.05"});
    root.writeManifest(server.baseUrl(), names);
    const TrustStore trust(m_ca.cert);
    qint64 ahead = 0; // the bytes of the files before big.bin
    for (const QString& name : names.mid(0, 3))
        ahead += QFileInfo(served() + u'/' + name).size();

    {
        test::WorkerProcess worker(root.program(), {"--models", folder()});
        // Received counts all files together, so passing the size of the first three means that
        // big.bin is under way when the input is closed.
        ASSERT_FALSE(
            worker.waitFor("download", [&](const json::Value& v) { return v.value("received").intOr(0) > ahead; })
                .isNull());
        worker.closeInput();
        EXPECT_EQ(worker.exitCode(), 0);
        for (const QByteArray& line : worker.lines()) {
            const QString event = json::parse(line).value("event").stringOr();
            EXPECT_TRUE(event == u"hello" || event == u"download") << line.toStdString();
        }
    }
    // How far the download got depends on timing, so the size is read from disk: at least one
    // block, less than the whole file. The range expected from the next worker is built from this
    // number.
    const qint64 partial = QFileInfo(file("big.bin.partial")).size();
    EXPECT_GE(partial, ModelStore::kBlock);
    EXPECT_LT(partial, m_big.size());

    // The first worker ended with its scope, so the two never write to the folder at the same
    // time.
    test::WorkerProcess worker(root.program(), {"--models", folder()});
    ASSERT_FALSE(worker.waitFor("ready").isNull());
    EXPECT_EQ(server.requests().last().headers.value("range"), json::Value(QStringLiteral("bytes=%1-").arg(partial)));
    EXPECT_EQ(readAll(file("big.bin")), m_big);
    worker.send(json::Object{{"op", "shutdown"}});
    EXPECT_EQ(worker.exitCode(), 0);
}

TEST(Manifest, RejectsWhatCouldNotNameAVerifiedFile) {
    const QByteArray sha(64, 'a');
    // Builds a manifest with one file, in which just the name, size and digest vary.
    auto entry = [&](const char* name, int bytes, const QByteArray& digest) {
        return "{\"base_url\": \"https://h\", \"version\": \"1\", \"files\": [{\"name\": \"" + QByteArray(name) +
               "\", \"bytes\": " + QByteArray::number(bytes) + ", \"sha256\": \"" + digest + "\"}]}";
    };
    // The well-formed entry has to parse first; it shows that the bad ones below are refused for
    // the one field they change and not for the text around it.
    EXPECT_EQ(Manifest::parse(entry("a.onnx", 3, sha)).files.first().bytes, 3);
    // The names with a slash would reach outside the model folder or into a subfolder, the size is
    // negative, and "ABC" is too short for a SHA-256 digest of 64 hex digits. The last three lack
    // the expected structure or are not JSON at all.
    for (const QByteArray& bad : {entry("../a", 3, sha), entry("a/b", 3, sha), entry("a", -1, sha),
                                  entry("a", 3, "ABC"), QByteArray("{}"), QByteArray("[]"), QByteArray("not json")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW((void)Manifest::parse(bad), ManifestError);
    }
}

} // namespace
} // namespace tesra::voice
