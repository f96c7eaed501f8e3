#pragma once

// Real peers for the X11 host tests: command-line X clients (xclip, xdotool) run without blocking the event
// loop, because several of them talk back to this process (reading a clipboard we own, say).
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::test {

// How long a test on the X server waits for another client (a peer window, a terminal, the program started
// again) to be ready or to answer: on a loaded two-core machine a start under the sanitizers has taken over 10 s.
// A wait whose condition holds ends at once, so it costs nothing when all is well.
inline constexpr int kX11WaitMs = 60'000;

struct PeerRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
};

inline PeerRun runPeer(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(kX11WaitMs)) return {};
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    PeerRun run;
    run.finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kX11WaitMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(1000);
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    return run;
}

// The clipboard's value for `type` as another client reads it; none when the owner refuses.
inline std::optional<QByteArray> xclipRead(const QString& type) {
    const auto run = runPeer(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                       QStringLiteral("-t"), type, QStringLiteral("-o")});
    if (!run.finished || run.exitCode != 0) return std::nullopt;
    return run.out;
}

// xclip offers one type per run; it keeps serving in the background until someone else owns the clipboard.
// The command ends before that background copy has taken the clipboard (on a loaded machine, some time before),
// so this waits until the clipboard gives the bytes back.
inline void xclipOffer(const QString& type, const QByteArray& bytes) {
    const auto run = runPeer(
        QStringLiteral("xclip"),
        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), type, QStringLiteral("-i")},
        bytes);
    ASSERT_TRUE(run.finished && run.exitCode == 0) << "xclip could not take the clipboard";
    ASSERT_TRUE(QTest::qWaitFor([&] { return xclipRead(type) == bytes; }, kX11WaitMs))
        << "xclip never took the clipboard";
}

inline bool xdotool(const QStringList& arguments) {
    const auto run = runPeer(QStringLiteral("xdotool"), arguments);
    return run.finished && run.exitCode == 0;
}

} // namespace tesra::test
