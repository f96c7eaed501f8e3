#pragma once

// The desktop's tray: a trayer panel at the top right of the display, started before the journeys and stopped and
// started again by the one that shows a tray arriving after the program.
#include "platform/linux/x11_peers.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace tesra::test {

class TrayPanel {
public:
    ~TrayPanel() { stop(); }

    // Started, with its panel mapped (it maps the panel once it holds the tray selection).
    void start() {
        m_trayer.start(QStringLiteral("trayer"),
                       {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                        QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                        QStringLiteral("--height"), QStringLiteral("32"), QStringLiteral("--SetDockType"),
                        QStringLiteral("true")});
        ASSERT_TRUE(m_trayer.waitForStarted(10'000)) << "trayer did not start";
        ASSERT_TRUE(xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--classname"),
                             QStringLiteral("^panel$")}))
            << "the tray panel never appeared";
    }
    void stop() {
        if (m_trayer.state() == QProcess::NotRunning) return;
        m_trayer.kill();
        m_trayer.waitForFinished(5000);
    }

    static TrayPanel& instance() {
        static TrayPanel panel;
        return panel;
    }

private:
    QProcess m_trayer;
};

} // namespace tesra::test
