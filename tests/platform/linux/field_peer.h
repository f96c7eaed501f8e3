#pragma once

// A text field in another process, published on the accessibility bus as a user's application publishes it: this
// test binary started again, running only the FieldPeerProcess test, which shows a QLineEdit with the text, the
// selection or the caret it is given (Qt's accessibility on unless asked otherwise) and reports on stdout where
// its caret is on the screen.
#include "platform/linux/x11_peers.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTest>

#include <optional>

namespace tesra::test {

inline constexpr auto kFieldPeerEnv = "TESRA_FIELD_PEER";
inline constexpr auto kFieldPeerTitle = "tesra field peer";

struct FieldPeerOptions {
    QString text;
    // Selected from `selectStart` on, `selectLength` characters, with the caret at the selection's end; with no
    // selection the caret stands at `caret`.
    int selectStart = 0;
    int selectLength = 0;
    int caret = 0;
    bool accessible = true;
    bool password = false;
};

class FieldPeer {
public:
    explicit FieldPeer(const FieldPeerOptions& options) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kFieldPeerEnv), QStringLiteral("1"));
        env.insert(QStringLiteral("TESRA_FIELD_PEER_TEXT"), options.text);
        env.insert(QStringLiteral("TESRA_FIELD_PEER_SELECT"),
                   QStringLiteral("%1,%2").arg(options.selectStart).arg(options.selectLength));
        env.insert(QStringLiteral("TESRA_FIELD_PEER_CARET"), QString::number(options.caret));
        if (options.password) env.insert(QStringLiteral("TESRA_FIELD_PEER_PASSWORD"), QStringLiteral("1"));
        // Qt publishes its widgets when the desktop asks for accessibility or when this says so.
        if (options.accessible)
            env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        else
            env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines.append(QString::fromUtf8(m_process.readLine()).chopped(1));
        });
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=FieldPeerProcess.Serve")});
    }
    ~FieldPeer() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    FieldPeer(const FieldPeer&) = delete;
    FieldPeer& operator=(const FieldPeer&) = delete;

    // Shown, with the X server's keyboard focus.
    bool waitUntilReady() {
        return QTest::qWaitFor([&] { return m_lines.contains(QStringLiteral("ready")); }, kX11WaitMs);
    }
    // The caret's rectangle on the screen, in the X server's pixels, as the field last reported it.
    [[nodiscard]] std::optional<QRect> caret() const {
        for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
            if (!m_lines[i].startsWith(QStringLiteral("caret:"))) continue;
            const QStringList n = m_lines[i].mid(6).split(u',');
            if (n.size() == 4) return QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
        }
        return std::nullopt;
    }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    [[nodiscard]] QString transcript() const { return m_lines.join(u'|'); }

private:
    QProcess m_process;
    QStringList m_lines;
};

} // namespace tesra::test
