#pragma once

// The journeys' harness: the built program started as a user starts it, on this X display (Xvfb with openbox
// and a tray), with a home and data folder of its own, and driven only from outside: keys and clicks through
// xdotool, the clipboard through xclip, the store read with the sqlite3 shell, and the screen read back from the
// program's widget tree (TESRA_INTROSPECT), which names the painted texts and where each control is.
#include "platform/linux/x11_peers.h"
#include "support/temp_dir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>

namespace tesra::test {

inline constexpr int kJourneyWaitMs = kX11WaitMs;

inline QRect rectOf(const QJsonValue& value) {
    const QJsonArray a = value.toArray();
    return {a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()};
}

// One visible widget (or a menu's action) as the program reported it, with its rectangle on the screen.
struct Widget {
    QJsonObject raw;
    [[nodiscard]] QString cls() const { return raw.value(QStringLiteral("class")).toString(); }
    [[nodiscard]] QString name() const { return raw.value(QStringLiteral("name")).toString(); }
    [[nodiscard]] QString text() const { return raw.value(QStringLiteral("text")).toString(); }
    [[nodiscard]] QString tip() const { return raw.value(QStringLiteral("tip")).toString(); }
    [[nodiscard]] QRect rect() const { return rectOf(raw.value(QStringLiteral("rect"))); }
    [[nodiscard]] bool flag(const char* key) const { return raw.value(QLatin1String(key)).toBool(); }
    [[nodiscard]] QString describe() const {
        return QStringLiteral("%1#%2 \"%3\" at %4,%5 %6x%7")
            .arg(cls(), name(), text().left(40))
            .arg(rect().x())
            .arg(rect().y())
            .arg(rect().width())
            .arg(rect().height());
    }
};

using WidgetTest = std::function<bool(const Widget&)>;

inline WidgetTest named(const QString& name) {
    return [name](const Widget& w) { return w.name() == name; };
}
inline WidgetTest saying(const QString& text) {
    return [text](const Widget& w) { return w.text() == text || (w.text().isEmpty() && w.tip() == text); };
}
inline WidgetTest ofClass(const QString& cls) {
    return [cls](const Widget& w) { return w.cls() == cls; };
}
inline WidgetTest containing(const QString& text) {
    return [text](const Widget& w) { return w.text().contains(text); };
}

struct Window {
    QJsonObject raw;
    [[nodiscard]] QString cls() const { return raw.value(QStringLiteral("class")).toString(); }
    [[nodiscard]] QString name() const { return raw.value(QStringLiteral("name")).toString(); }
    [[nodiscard]] QString title() const { return raw.value(QStringLiteral("title")).toString(); }
    [[nodiscard]] QString winId() const { return raw.value(QStringLiteral("winId")).toString(); }
    [[nodiscard]] QRect rect() const { return rectOf(raw.value(QStringLiteral("rect"))); }
    [[nodiscard]] bool active() const { return raw.value(QStringLiteral("active")).toBool(); }
    [[nodiscard]] QList<Widget> widgets() const {
        QList<Widget> out;
        for (const QJsonValue& w : raw.value(QStringLiteral("widgets")).toArray())
            out.append({w.toObject()});
        return out;
    }
    [[nodiscard]] QList<Widget> actions() const {
        QList<Widget> out;
        for (const QJsonValue& a : raw.value(QStringLiteral("actions")).toArray())
            out.append({a.toObject()});
        return out;
    }
    [[nodiscard]] std::optional<Widget> find(const WidgetTest& test) const {
        for (const Widget& w : widgets())
            if (test(w)) return w;
        return std::nullopt;
    }
};

// Everything the program shows at one moment.
struct Screen {
    bool answered = false; // the program answered at all
    QList<Window> windows;
    QString focus;

    [[nodiscard]] std::optional<Window> window(const std::function<bool(const Window&)>& test) const {
        for (const Window& w : windows)
            if (test(w)) return w;
        return std::nullopt;
    }
    [[nodiscard]] std::optional<Window> shell() const {
        return window([](const Window& w) { return w.name() == QStringLiteral("shellWindow"); });
    }
    [[nodiscard]] std::optional<Window> menu() const {
        // The submenu opened last is listed last.
        std::optional<Window> last;
        for (const Window& w : windows)
            if (w.cls() == QStringLiteral("QMenu")) last = w;
        return last;
    }
    [[nodiscard]] std::optional<Widget> find(const WidgetTest& test) const {
        for (const Window& w : windows)
            if (auto found = w.find(test)) return found;
        return std::nullopt;
    }
    [[nodiscard]] QList<Widget> all(const WidgetTest& test) const {
        QList<Widget> out;
        for (const Window& w : windows)
            for (const Widget& widget : w.widgets())
                if (test(widget)) out.append(widget);
        return out;
    }
    // Every visible text, for failure messages.
    [[nodiscard]] QString texts() const {
        QStringList out;
        for (const Window& w : windows) {
            out.append(QStringLiteral("[%1 %2 \"%3\"]").arg(w.cls(), w.name(), w.title()));
            for (const Widget& widget : w.widgets())
                if (!widget.text().isEmpty()) out.append(widget.text().left(60).replace(u'\n', u' '));
            for (const Widget& action : w.actions())
                out.append(QStringLiteral("{%1}").arg(action.text()));
        }
        return out.join(u'|');
    }
    // The widgets that reach out of their window, where the window cuts them off. Widgets inside a scrolled view
    // are the view's to clip; a zero-sized widget shows nothing.
    [[nodiscard]] QStringList clipped(const QStringList& excused = {}) const {
        QStringList out;
        for (const Window& w : windows) {
            if (w.cls() == QStringLiteral("QSystemTrayIconSys")) continue;
            const QRect bounds = w.rect();
            for (const Widget& widget : w.widgets()) {
                if (widget.flag("scrolled") || widget.rect().isEmpty()) continue;
                const QStringList names =
                    widget.raw.value(QStringLiteral("path")).toString().split(u'/') + QStringList{widget.name()};
                if (std::any_of(names.cbegin(), names.cend(), [&](const QString& n) { return excused.contains(n); }))
                    continue;
                if (!bounds.contains(widget.rect()) || widget.flag("outsideParent"))
                    out.append(QStringLiteral("%1 in %2 %3,%4 %5x%6")
                                   .arg(widget.describe(), w.name().isEmpty() ? w.cls() : w.name())
                                   .arg(bounds.x())
                                   .arg(bounds.y())
                                   .arg(bounds.width())
                                   .arg(bounds.height()));
            }
        }
        return out;
    }
};

inline Screen parseScreen(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonObject root = document.object();
    Screen screen;
    screen.answered = document.isObject();
    for (const QJsonValue& w : root.value(QStringLiteral("windows")).toArray())
        screen.windows.append({w.toObject()});
    screen.focus = root.value(QStringLiteral("focus")).toString();
    return screen;
}

// Polls `condition` until it holds or the deadline passes, turning the event loop in between. Each look may ask
// the program for its whole widget tree or run the sqlite3 shell, so looks are spaced a little apart.
inline bool eventually(const std::function<bool()>& condition, int timeoutMs = kJourneyWaitMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(40);
    }
    return true;
}

// A person's hands: keys, typing and clicks through the X server, as another client.
inline void pressKeys(const QStringList& chords) {
    ASSERT_TRUE(xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + chords))
        << chords.join(u' ').toStdString();
}
inline void typeText(const QString& text) {
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}));
}
inline void clickAt(const QPoint& at, int button = 1) {
    // No --sync: it waits for the pointer to move, forever when it is already there.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                         QStringLiteral("click"), QString::number(button)}));
}
inline void moveTo(const QPoint& at) {
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
}

// Rows of a query in the sqlite3 shell, one string per row with columns joined by '|'; none when the shell failed.
inline std::optional<QStringList> sqlRows(const QString& database, const QString& query) {
    const auto run = runPeer(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-cmd"),
                                                         QStringLiteral(".timeout 5000"), database, query});
    if (!run.finished || run.exitCode != 0) return std::nullopt;
    QStringList rows = QString::fromUtf8(run.out).split(u'\n');
    if (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
    return rows;
}

// A person's home on this desktop: a home folder, a runtime folder and a data folder nobody else uses.
class JourneyHome {
public:
    JourneyHome() {
        for (const char* sub : {"home/.config", "home/.local/share", "data"})
            QDir(m_dir.path()).mkpath(sub);
        QDir(m_dir.path()).mkdir(QStringLiteral("run"));
        QFile::setPermissions(path(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    [[nodiscard]] QString path(const QString& name) const { return m_dir.file(name); }
    [[nodiscard]] QString home() const { return path(QStringLiteral("home")); }
    [[nodiscard]] QString dataDir() const { return m_dataDir.isEmpty() ? path(QStringLiteral("data")) : m_dataDir; }
    void setDataDir(const QString& dir) { m_dataDir = dir; }
    [[nodiscard]] QString database() const { return dataDir() + QStringLiteral("/tesras.db"); }

    // The store's rows for `query`; an assertion fails when the store cannot be read.
    [[nodiscard]] QStringList rows(const QString& query) const {
        auto rows = sqlRows(database(), query);
        EXPECT_TRUE(rows.has_value()) << "sqlite3 could not read " << database().toStdString();
        return rows.value_or(QStringList());
    }
    // The rows, or none while the store cannot be read (not made yet, or locked past the shell's timeout).
    [[nodiscard]] QStringList tryRows(const QString& query) const {
        return sqlRows(database(), query).value_or(QStringList());
    }
    // Waits until `query` gives exactly `expected`.
    [[nodiscard]] bool waitForRows(const QString& query, const QStringList& expected) const {
        return eventually([&] { return sqlRows(database(), query) == expected; });
    }
    [[nodiscard]] QStringList texts() const {
        return rows(QStringLiteral("SELECT content FROM tesras ORDER BY created_at, rowid"));
    }

private:
    TempDir m_dir;
    QString m_dataDir;
};

// The built program, started in `home` on the current display. Its output is kept for failure messages.
class Tesra {
public:
    // `launcher` runs the program (a program and its arguments before the program's path), as a restricted user.
    explicit Tesra(const JourneyHome& home, const QStringList& arguments = {}, const QStringList& extraEnv = {},
                   const QStringList& launcher = {})
        : m_socket(home.path(QStringLiteral("probe-%1").arg(++s_starts))) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.home() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.home() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path(QStringLiteral("run")));
        env.insert(QStringLiteral("TESRA_DATA_DIR"), home.dataDir());
        env.insert(QStringLiteral("TESRA_INTROSPECT"), m_socket);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Every service the program would call answers from a closed port on this computer.
        for (const char* name : {"TESRA_API_BASE", "TESRA_AUTH_BASE"})
            env.insert(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"));
        env.insert(QStringLiteral("TESRA_UPDATE_MANIFEST"), QStringLiteral("http://127.0.0.1:9/latest.json"));
        for (const QString& pair : extraEnv)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_output += m_process.readAllStandardOutput(); });
        if (launcher.isEmpty())
            m_process.start(QStringLiteral(TESRA_PROGRAM), arguments);
        else
            m_process.start(launcher.first(), launcher.mid(1) + QStringList{QStringLiteral(TESRA_PROGRAM)} + arguments);
    }
    ~Tesra() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10'000);
        }
    }
    Tesra(const Tesra&) = delete;
    Tesra& operator=(const Tesra&) = delete;

    [[nodiscard]] QString output() const { return QString::fromUtf8(m_output); }
    [[nodiscard]] bool running() const { return m_process.state() != QProcess::NotRunning; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

    // What is on screen now; empty while the program does not answer (not started yet, or gone).
    [[nodiscard]] Screen screen() const {
        QLocalSocket socket;
        socket.connectToServer(m_socket);
        if (!socket.waitForConnected(2000)) return {};
        QByteArray data;
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(5000))
            data += socket.readAll();
        data += socket.readAll();
        return parseScreen(data);
    }

    // The screen once `condition` holds; an empty screen (and a failed expectation naming `what`) when the
    // deadline passes first.
    Screen waitForScreen(const std::function<bool(const Screen&)>& condition, const char* what,
                         int timeoutMs = kJourneyWaitMs) {
        Screen last;
        if (eventually(
                [&] {
                    last = screen();
                    return condition(last);
                },
                timeoutMs))
            return last;
        ADD_FAILURE() << "never on screen: " << what << "\nshown: " << last.texts().toStdString()
                      << "\noutput: " << output().right(3000).toStdString();
        return {};
    }
    // The widget once it is visible.
    std::optional<Widget> waitFor(const WidgetTest& test, const char* what, int timeoutMs = kJourneyWaitMs) {
        const Screen screen = waitForScreen([&](const Screen& s) { return s.find(test).has_value(); }, what, timeoutMs);
        return screen.find(test);
    }
    // Clicks the middle of the widget once it shows in the window in front; false when it never did. Until the
    // window manager has mapped and placed a window and given it the focus, its rectangle need not be where a click
    // lands (a first start under load showed the welcome's "Not now" before its window was in place).
    bool click(const WidgetTest& test, const char* what, int button = 1) {
        const Screen shown = waitForScreen(
            [&](const Screen& s) {
                return std::any_of(s.windows.cbegin(), s.windows.cend(),
                                   [&](const Window& w) { return w.active() && w.find(test); });
            },
            what);
        std::optional<Widget> widget;
        for (const Window& w : shown.windows)
            if (w.active() && !widget) widget = w.find(test);
        if (!widget) return false;
        clickAt(widget->rect().center(), button);
        return true;
    }
    // The picker (or whatever the shell shows) in front with the keyboard focus.
    bool waitForShellActive(const char* what) {
        return waitForScreen([](const Screen& s) { return s.shell() && s.shell()->active(); }, what).answered;
    }
    bool waitForShellHidden() {
        return eventually([&] {
            const Screen s = screen();
            return s.answered && !s.shell();
        });
    }

    // Ends with the status it chose; none when it is still running at the deadline.
    std::optional<int> waitForExit(int timeoutMs = kJourneyWaitMs) {
        if (!eventually([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs)) return std::nullopt;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    void kill() {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }

private:
    inline static int s_starts = 0;
    QString m_socket;
    QProcess m_process;
    QByteArray m_output;
};

// Parts of screens (object names) still cut off at the default size by faults whose mends have not landed on this
// branch; each is named with its fault. A part leaves the list when its mend lands.
inline const QMap<QString, const char*>& awaitingMends() {
    static const QMap<QString, const char*> parts{};
    return parts;
}

// The clipping check every journey makes on each screen it reaches.
inline testing::AssertionResult nothingClipped(const Screen& screen) {
    if (!screen.answered) return testing::AssertionFailure() << "the program did not answer";
    for (const QString& part : screen.clipped())
        if (const auto name = part.section(u'#', 1).section(u' ', 0, 0); awaitingMends().contains(name))
            std::cerr << "known clipping fault: " << awaitingMends().value(name) << "\n";
    const QStringList clipped = screen.clipped(awaitingMends().keys());
    if (clipped.isEmpty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "clipped:\n" << clipped.join(u'\n').toStdString();
}
#define EXPECT_NOTHING_CLIPPED(screen) EXPECT_TRUE(nothingClipped(screen))

} // namespace tesra::test
