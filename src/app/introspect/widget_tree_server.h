#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace tesra::app {

// Answers an end-to-end test's question "what is on screen?" with the program's visible windows and the visible
// widgets in them (class, object name, text, geometry on the screen, focus), as one JSON document per
// connection. A test can read a painted label or find a button to click only this way: the screens draw most of
// their text themselves. It exists only when `TESRA_INTROSPECT` names a socket path; a user's start has none.
class WidgetTreeServer final : public QObject {
    Q_OBJECT
public:
    static constexpr auto kVariable = "TESRA_INTROSPECT";

    // The server on the socket the environment names, or none when it names none or the socket cannot be made.
    [[nodiscard]] static std::unique_ptr<WidgetTreeServer> fromEnvironment();

    explicit WidgetTreeServer(const QString& socketPath);
    ~WidgetTreeServer() override;
    [[nodiscard]] bool isListening() const;

    // The document a connection gets: {"windows": [...], "focus": ...}.
    [[nodiscard]] static QByteArray snapshot();

private:
    void answer();
    QLocalServer* m_server;
};

} // namespace tesra::app
