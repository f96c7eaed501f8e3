#pragma once

#include "models/copy_context.h"
#include "platform/channel/host_channels.h"

#include <QList>
#include <QPointF>

#include <optional>

namespace tesra::platform {

// An application as the host reports it: bundle identifier (never empty) and name (may be empty).
struct AppRecord {
    QString bundleId;
    QString name;
    friend bool operator==(const AppRecord&, const AppRecord&) = default;
};

// One entry of the running-application list: the application key and its name (the key when unnamed).
struct RunningApp {
    QString key;
    QString title;
    friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

// The frontmost application, the running applications, the caret point and the text around a copied
// selection, through the host's "tesra/frontmost" channel. Never throws.
class ForegroundApp {
public:
    static constexpr auto kChannel = "tesra/frontmost";
    // A late answer to the copy-context request is dropped: the capture must not wait on a slow app.
    static constexpr std::chrono::milliseconds kCopyContextLimit{700};

    explicit ForegroundApp(HostChannels& host) : m_host(host) {}

    [[nodiscard]] QCoro::Task<std::optional<AppRecord>> frontmostApp();
    // Key of the frontmost application; none when there is none or it is this application.
    [[nodiscard]] QCoro::Task<std::optional<QString>> foregroundAppKey();
    [[nodiscard]] QCoro::Task<std::optional<QString>> foregroundAppTag();
    // Exactly two numbers [x, y] in screen coordinates, else none.
    [[nodiscard]] QCoro::Task<std::optional<QPointF>> caretScreenPoint();
    [[nodiscard]] QCoro::Task<QList<AppRecord>> runningMacApps();
    // De-duplicated by key (first wins), system applications dropped, sorted by key.
    [[nodiscard]] QCoro::Task<QList<RunningApp>> runningApps();
    // The host's view of the copied selection, unbounded in time.
    [[nodiscard]] QCoro::Task<std::optional<models::CopyContext>> copyContext(QString copied);
    // The same within 700 ms, trimmed, and none when nothing is left.
    [[nodiscard]] QCoro::Task<std::optional<models::CopyContext>> readCopyContext(QString copied);

private:
    QCoro::Task<std::optional<models::CopyContext>> copyContextWithin(QString copied,
                                                                      std::optional<std::chrono::milliseconds> limit);
    HostChannels& m_host;
};

// The record of one host map; none without a bundle identifier.
[[nodiscard]] std::optional<AppRecord> appOf(const QVariant& map);
// A context with this title and the given context's words, trimmed; none when empty.
[[nodiscard]] std::optional<models::CopyContext> mergeCopyContext(const std::optional<QString>& title,
                                                                  const std::optional<models::CopyContext>& context);
// What the host's "copyContext" map says about the copied text (pure part of the request).
[[nodiscard]] std::optional<models::CopyContext> copyContextFromAnswer(const QVariant& answer, const QString& copied);

} // namespace tesra::platform
