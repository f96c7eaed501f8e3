#pragma once

// A real terminal as the other client: Debian's xterm running `cat` into a file in raw mode, so every byte a paste
// types arrives in the file as it comes. Its first line shows a text of the test's, to be selected as a user selects
// in a terminal.
#include "platform/linux/x11_peers.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTest>
#include <QUuid>

namespace tesra::test {

class XtermPeer {
public:
    explicit XtermPeer(const QString& firstLine = QString()) : m_title(QStringLiteral("tesra-xterm-") + uuid()) {
        const QString script = QStringLiteral("printf '%s\\n' \"$1\"; stty raw -echo; exec cat > \"$2\"");
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("xterm"),
                        {QStringLiteral("-T"), m_title, QStringLiteral("-e"), QStringLiteral("sh"),
                         QStringLiteral("-c"), script, QStringLiteral("xterm-peer"), firstLine, received()});
    }
    ~XtermPeer() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    XtermPeer(const XtermPeer&) = delete;
    XtermPeer& operator=(const XtermPeer&) = delete;

    // Shown, the active window with the keyboard focus, and `cat` reading what is typed.
    bool waitUntilReady() {
        const bool found = QTest::qWaitFor(
            [&] {
                const auto run = runPeer(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                                     QStringLiteral("^%1$").arg(m_title)});
                m_window = QString::fromLatin1(run.out).split(u'\n', Qt::SkipEmptyParts).value(0);
                return !m_window.isEmpty();
            },
            kX11WaitMs);
        return found && QTest::qWaitFor([&] { return QFile::exists(received()); }, kX11WaitMs) && focus();
    }
    // Asks the window manager for the focus and waits until the server has given it.
    bool focus() {
        return QTest::qWaitFor(
            [&] {
                xdotool({QStringLiteral("windowactivate"), m_window});
                const auto run = runPeer(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
                return QString::fromLatin1(run.out).trimmed() == m_window;
            },
            kX11WaitMs);
    }
    // What the terminal's program has read so far became exactly `text`.
    bool waitForText(const QString& text) {
        return QTest::qWaitFor([&] { return typed() == text; }, kX11WaitMs);
    }
    [[nodiscard]] QString typed() const {
        QFile file(received());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // A double click on the first word of the first line selects it, as a user selects in a terminal (xterm puts
    // it on PRIMARY); underscores join a word.
    bool selectFirstWord() {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_window, QStringLiteral("12"),
                        QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                        QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }
    // The PRIMARY selection as another client reads it.
    [[nodiscard]] static QByteArray primary() {
        return runPeer(QStringLiteral("xclip"),
                       {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-o")})
            .out;
    }
    // For failure messages: what the terminal printed (its own complaints included) and what arrived.
    [[nodiscard]] std::string transcript() {
        return ("xterm said: " + m_process.readAll() + "; cat read: " + typed().toUtf8()).toStdString();
    }

private:
    static QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
    [[nodiscard]] QString received() const { return m_dir.file(QStringLiteral("received")); }

    TempDir m_dir;
    QString m_title;
    QString m_window;
    QProcess m_process;
};

} // namespace tesra::test
