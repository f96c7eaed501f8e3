/*
 * Registers the handlers of the application's channels and routes each request by its method name.
 * The clipboard, input and voice hosts receive the name as it came; the remaining channels go
 * through member coroutines here, which match the name, pick out an argument where one is needed
 * and wrap the result in a QVariant. Registration lasts from the constructor to the destructor,
 * because the handlers capture this object.
 */
#include "platform/linux/linux_host.h"

#include <QCoreApplication>

namespace tesra::platform::linux_host {
namespace {

// The constructor picks names by position, so a change of order here must be matched there. The
// destructor walks the whole array.
const QString kChannels[] = {QStringLiteral("tesra/clipboard"),    QStringLiteral("tesra/input"),
                             QStringLiteral("tesra/frontmost"),    QStringLiteral("tesra/activate"),
                             QStringLiteral("tesra/login_item"),   QStringLiteral("tesra/sound"),
                             QStringLiteral("tesra/native_toast"), QStringLiteral("tesra/voice")};

// Marked noreturn because the coroutines below end with it in place of a co_return. Thrown inside
// a coroutine, the error is kept in the task and rethrown to whoever awaits it.
[[noreturn]] void unimplemented(const QString& method) {
    throw ChannelError(QStringLiteral("unimplemented"), QStringLiteral("No method %1 on this host").arg(method));
}

QVariantMap mapOf(const WindowApp& app) {
    return {{QStringLiteral("bundleId"), app.bundleId}, {QStringLiteral("name"), app.name}};
}

} // namespace

// m_clipboard and m_windows are declared before the members that are handed them, so they are
// built first and destroyed last; keep that order in the header. The fallback to the program's own
// path needs the QCoreApplication to exist already.
LinuxHost::LinuxHost(ChannelRegistry& channels, LinuxHostOptions options)
    : m_channels(channels), m_input(m_clipboard, m_windows), m_presenter(m_windows),
      m_autostart(options.autostartFolder,
                  options.executable.isEmpty() ? QCoreApplication::applicationFilePath() : options.executable),
      m_sound(options.soundRoots), m_voice(std::make_unique<VoiceHost>(channels, m_windows)) {
    // Handlers are plain functions of (method, arguments): each forwards to a member coroutine that takes its
    // arguments by value, so nothing a lambda captured has to outlive a suspension.
    const auto bind = [this](auto member) {
        // The member pointer is called on this host, so one generic lambda serves each coroutine
        // with the (method, arguments) signature.
        return [this, member](QString method, QVariant arguments) {
            return (this->*member)(std::move(method), std::move(arguments));
        };
    };
    m_channels.setHandler(kChannels[0], [this](QString method, QVariant arguments) {
        return m_clipboard.handle(std::move(method), std::move(arguments));
    });
    m_channels.setHandler(kChannels[1], [this](QString method, QVariant arguments) {
        return m_input.handle(std::move(method), std::move(arguments));
    });
    m_channels.setHandler(kChannels[2], bind(&LinuxHost::frontmost));
    m_channels.setHandler(kChannels[3], bind(&LinuxHost::activate));
    m_channels.setHandler(kChannels[4], bind(&LinuxHost::loginItem));
    m_channels.setHandler(kChannels[5], bind(&LinuxHost::sound));
    m_channels.setHandler(kChannels[6], bind(&LinuxHost::nativeToast));
    m_channels.setHandler(kChannels[7], [this](QString method, QVariant arguments) {
        return m_voice->handle(std::move(method), std::move(arguments));
    });
}

LinuxHost::~LinuxHost() {
    // The body runs before any member is destroyed, so the registry holds no handler that could
    // reach a partly destroyed host.
    for (const QString& channel : kChannels)
        m_channels.removeHandler(channel);
}

QCoro::Task<QVariant> LinuxHost::frontmost(QString method, QVariant /*arguments*/) {
    if (method == QLatin1String("frontmost")) {
        const auto app = m_windows.frontmost();
        // No frontmost application is an ordinary answer, a null QVariant, not an error.
        co_return app ? QVariant(mapOf(*app)) : QVariant();
    }
    if (method == QLatin1String("runningApps")) {
        QVariantList apps;
        for (const WindowApp& app : m_windows.running())
            apps.append(mapOf(app));
        co_return apps;
    }
    if (method == QLatin1String("caretScreenPoint")) co_return co_await m_focus.caretScreenPoint();
    if (method == QLatin1String("copyContext")) co_return co_await m_focus.copyContext();
    unimplemented(method);
}

QCoro::Task<QVariant> LinuxHost::activate(QString method, QVariant arguments) {
    if (method == QLatin1String("activate")) co_return m_presenter.activate();
    if (method == QLatin1String("present")) {
        // Arguments that are no map, or lack the key, read as false, so the window is then
        // presented without activation.
        co_return m_presenter.present(arguments.toMap().value(QStringLiteral("activate")).toBool());
    }
    if (method == QLatin1String("dismiss")) co_return m_presenter.dismiss();
    unimplemented(method);
}

QCoro::Task<QVariant> LinuxHost::loginItem(QString method, QVariant arguments) {
    if (method == QLatin1String("get")) co_return m_autostart.isEnabled();
    if (method == QLatin1String("set")) {
        // A missing "enable" also reads as false: such a request turns autostart off instead of
        // failing.
        co_return m_autostart.setEnabled(arguments.toMap().value(QStringLiteral("enable")).toBool());
    }
    unimplemented(method);
}

// An unset m_gemToast and an unknown method end in the same error, whereas a toast function that
// returns false is passed on as a plain false.
QCoro::Task<QVariant> LinuxHost::nativeToast(QString method, QVariant /*arguments*/) {
    // Without a toast to draw, failing makes the app shell post its own notice instead.
    if (method == QLatin1String("showGemToast") && m_gemToast) co_return m_gemToast();
    unimplemented(method);
}

QCoro::Task<QVariant> LinuxHost::sound(QString method, QVariant /*arguments*/) {
    // Only the one promotion sound exists, whatever asset the caller names.
    if (method == QLatin1String("play")) co_return m_sound.play();
    unimplemented(method);
}

} // namespace tesra::platform::linux_host
