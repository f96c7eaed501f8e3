#pragma once

// A second X client with a text field: this test binary started again in another process, running only the
// PeerWindowProcess test, which shows a QLineEdit titled and classed as asked and reports its text on stdout.
#include "platform/linux/x11_peers.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace tesra::test {

inline constexpr auto kPeerWindowEnv = "TESRA_PEER_WINDOW";
inline constexpr auto kPeerClass = "Peer-Editor";
inline constexpr auto kPeerClassEnv = "TESRA_PEER_CLASS";

class PeerWindow {
public:
    // `windowClass` is the class its window carries in WM_CLASS, which is how X clients tell applications apart.
    explicit PeerWindow(const char* windowClass = kPeerClass) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kPeerWindowEnv), QStringLiteral("1"));
        env.insert(QString::fromLatin1(kPeerClassEnv), QString::fromLatin1(windowClass));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines.append(QString::fromUtf8(m_process.readLine()).chopped(1));
        });
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=PeerWindowProcess.Serve")});
    }
    ~PeerWindow() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    PeerWindow(const PeerWindow&) = delete;
    PeerWindow& operator=(const PeerWindow&) = delete;

    // Shown, and the X server has given it the keyboard focus (keys sent from now on reach it).
    bool waitUntilReady() { return waitForLine(QStringLiteral("ready")); }
    // The field lost the keyboard focus and has it again (typed keys reach it now).
    bool waitUntilFocusedAgain() {
        return QTest::qWaitFor(
            [&] {
                const qsizetype out = m_lines.lastIndexOf(QStringLiteral("focus:out"));
                return out >= 0 && m_lines.lastIndexOf(QStringLiteral("focus:in")) > out;
            },
            kX11WaitMs);
    }
    // The field's text became exactly `text`.
    bool waitForText(const QString& text) { return waitForLine(QStringLiteral("text:") + text); }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    // Everything the peer reported, for failure messages.
    [[nodiscard]] QString transcript() const { return m_lines.join(u'|'); }

private:
    bool waitForLine(const QString& line) {
        return QTest::qWaitFor([&] { return m_lines.contains(line); }, kX11WaitMs);
    }
    QProcess m_process;
    QStringList m_lines;
};

} // namespace tesra::test
