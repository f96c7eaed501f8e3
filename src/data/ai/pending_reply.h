#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tesra::ai {

// The one open request of a line server: settled once, by a reply line, by a failure (time-out, the
// server closing, a write error) or by being closed. `settled` is queued, so the awaiting coroutine never
// resumes inside the output handler or timer that settled it.
class PendingReply final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] bool isOpen() const { return !m_settled; }
    // Later settlements are ignored: only the first line or failure counts.
    void complete(const QString& line);
    void fail(const QString& reason);

    [[nodiscard]] const std::optional<QString>& line() const { return m_line; }
    [[nodiscard]] const QString& failure() const { return m_failure; }

Q_SIGNALS:
    void settled();

private:
    void settle();
    bool m_settled = false;
    std::optional<QString> m_line;
    QString m_failure;
};

} // namespace tesra::ai
