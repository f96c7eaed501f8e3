#pragma once

#include "support/temp_dir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTest>

namespace tesra::test {

// A command line written as one string: "models status" -> {"models", "status"}.
[[nodiscard]] inline QStringList words(const char* text) {
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

// Steers the fake kestle program built beside the tests and reads back what it was given. Child processes
// inherit FAKE_KESTLE_DIR, so every kestle started while this object lives reports into its folder.
class FakeKestle {
public:
    struct Start {
        qint64 pid = 0;
        QStringList argv;
    };
    struct Input {
        qint64 pid = 0;
        QString line;
    };

    FakeKestle() : m_previous(qgetenv("FAKE_KESTLE_DIR")) { qputenv("FAKE_KESTLE_DIR", m_dir.path().toUtf8()); }
    // A fake made inside another's lifetime hands the folder back to the outer one.
    ~FakeKestle() {
        if (m_previous.isEmpty())
            qunsetenv("FAKE_KESTLE_DIR");
        else
            qputenv("FAKE_KESTLE_DIR", m_previous);
    }
    FakeKestle(const FakeKestle&) = delete;
    FakeKestle& operator=(const FakeKestle&) = delete;

    [[nodiscard]] static QString program() { return QStringLiteral(TESRA_FAKE_KESTLE_DIR "/kestle"); }
    [[nodiscard]] QString folder() const { return m_dir.path(); }

    void script(const QJsonObject& script) const {
        QFile file(m_dir.file(QStringLiteral("script.json")));
        if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(script).toJson());
    }

    [[nodiscard]] QList<Start> starts() const {
        QList<Start> out;
        for (const QJsonObject& entry : entries()) {
            if (entry.contains(QStringLiteral("argv"))) {
                QStringList argv;
                for (const QJsonValue& arg : entry.value(QStringLiteral("argv")).toArray())
                    argv << arg.toString();
                out.append({entry.value(QStringLiteral("pid")).toInteger(), argv});
            }
        }
        return out;
    }
    [[nodiscard]] QList<QStringList> commandLines() const {
        QList<QStringList> out;
        for (const Start& start : starts())
            out.append(start.argv);
        return out;
    }
    [[nodiscard]] QList<Input> inputs() const {
        QList<Input> out;
        for (const QJsonObject& entry : entries()) {
            if (entry.contains(QStringLiteral("stdin"))) {
                out.append(
                    {entry.value(QStringLiteral("pid")).toInteger(), entry.value(QStringLiteral("stdin")).toString()});
            }
        }
        return out;
    }
    [[nodiscard]] QStringList inputLines() const {
        QStringList out;
        for (const Input& input : inputs())
            out << input.line;
        return out;
    }
    // Waits (running the event loop) until the fake has read `count` input lines in all.
    [[nodiscard]] bool waitForInputs(qsizetype count) const {
        return QTest::qWaitFor([&] { return inputs().size() >= count; }, 10000);
    }

private:
    [[nodiscard]] QList<QJsonObject> entries() const {
        QList<QJsonObject> out;
        QFile log(m_dir.file(QStringLiteral("log.jsonl")));
        if (!log.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (!line.isEmpty()) out.append(QJsonDocument::fromJson(line).object());
        }
        return out;
    }

    QByteArray m_previous;
    TempDir m_dir;
};

} // namespace tesra::test
