#pragma once

#include "util/json/json_value.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace tesra::voice::test {

// A resource root made for one test: a copy of a worker program (tesra-voice-wav, the test build, unless
// told otherwise; it finds its resource root through its own path), the build's native folder, and a model
// set the test chooses, listed in its own models.json. Without files no models.json is written.
class WorkerRoot {
public:
    explicit WorkerRoot(const QString& root, const QString& program = QStringLiteral("tesra-voice-wav"))
        : m_root(root), m_program(root + u'/' + program) {
        const QString build = QStringLiteral(TESRA_VOICE_WORKER_DIR);
        QDir().mkpath(root + QStringLiteral("/models"));
        QFile::copy(build + u'/' + program, m_program);
        QFile::link(build + QStringLiteral("/native"), root + QStringLiteral("/native"));
    }

    [[nodiscard]] QString program() const { return m_program; }
    [[nodiscard]] QString shipped(const QString& name) const { return m_root + QStringLiteral("/models/") + name; }

    // Ships a file of the build's model set (or given bytes) in the root's model set.
    void ship(const QString& name, const QByteArray& bytes) {
        QFile file(shipped(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        m_files.append(name);
    }
    void shipFromBuild(const QString& name) {
        QFile build(QStringLiteral(TESRA_VOICE_WORKER_DIR "/models/") + name);
        ASSERT_TRUE(build.open(QIODevice::ReadOnly));
        ship(name, build.readAll());
    }
    // Lists every shipped file in models.json, in shipping order; `unshipped` files are listed but removed
    // from the shipped set, so the worker must fetch them from `baseUrl`.
    void writeManifest(const QString& baseUrl, const QStringList& unshipped = {}) {
        json::Array files;
        for (const QString& name : m_files) {
            QFile file(shipped(name));
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            files.append(json::Object{
                {"name", name},
                {"bytes", bytes.size()},
                {"sha256", QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())}});
        }
        for (const QString& name : unshipped)
            QFile::remove(shipped(name));
        QFile manifest(m_root + QStringLiteral("/models.json"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write(json::writeUtf8(json::Object{{"base_url", baseUrl}, {"version", "test-set"}, {"files", files}}));
    }

private:
    QString m_root;
    QString m_program;
    QStringList m_files;
};

// The worker as a child process, as the app runs it: operations on its input, events read line by line.
class WorkerProcess {
public:
    WorkerProcess(const QString& program, const QStringList& args,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(program, args);
        EXPECT_TRUE(m_process.waitForStarted(30000));
    }
    ~WorkerProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    void send(const json::Value& op) { m_process.write(json::writeUtf8(op) + '\n'); }
    void closeInput() { m_process.closeWriteChannel(); }

    // The first event of that name not yet passed over (every line up to it is consumed); null after 60 s
    // or at the end of the output.
    json::Value waitFor(const QString& event, const std::function<bool(const json::Value&)>& also = {}) {
        for (;;) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine();
                m_lines.append(line);
                const json::Value value = json::tryParse(line).value_or(json::Value());
                if (value.value("event").stringOr() == event && (!also || also(value))) return value;
            }
            if (!m_process.waitForReadyRead(60000)) return {};
        }
    }

    // The exit status once the program ended by itself within 60 s; -1 otherwise.
    int exitCode() {
        if (!m_process.waitForFinished(60000) || m_process.exitStatus() != QProcess::NormalExit) return -1;
        while (m_process.canReadLine())
            m_lines.append(m_process.readLine());
        m_lines.append(m_process.readAllStandardOutput());
        m_lines.removeAll(QByteArray());
        return m_process.exitCode();
    }

    [[nodiscard]] const QList<QByteArray>& lines() const { return m_lines; }

private:
    QProcess m_process;
    QList<QByteArray> m_lines;
};

} // namespace tesra::voice::test
