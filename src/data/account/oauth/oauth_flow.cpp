/*
 * Runs one browser sign-in from opening the address to receiving a session. signInWithProvider()
 * makes the verifier and its challenge, desktop() opens the browser and waits for the loopback
 * callback, and exchange() trades the code for the session or throws the refusal. The challenge
 * travels in the browser's address, while the verifier stays in these coroutines until the
 * exchange. Failures leave as exceptions.
 */
#include "data/account/oauth/oauth_flow.h"

#include "data/account/account_error.h"
#include "data/account/oauth/loopback_callback_server.h"
#include "platform/log/app_log.h"
#include "platform/system/app_activation.h"

#include <QUrlQuery>

namespace tesra::account {

namespace {

// Opens the body and main elements that kPageFoot closes, so a page needs both around its middle
// part. The styles are inline because the loopback server answers a request for any other path
// with an empty body.
constexpr char kPageHead[] = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Tesra</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
:root{--ground:#F5F1E8;--card:#FFFFFF;--ink:#111110;--muted:#5B5B57;--faint:#8C8C86;--bad:#B23A28;--line:rgba(17,17,16,.08)}
@media (prefers-color-scheme: dark){:root{--ground:#111110;--card:#1D1D1B;--ink:#F1F1EF;--muted:#B9B9B3;--faint:#8A8A84;--bad:#D9705E;--line:rgba(241,241,239,.10)}}
*{box-sizing:border-box}
html,body{height:100%;margin:0}
body{display:flex;align-items:center;justify-content:center;padding:24px;background:var(--ground);font-family:system-ui,-apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,sans-serif}
.card{width:100%;max-width:420px;padding:40px 44px;text-align:center;background:var(--card);border:1px solid var(--line);border-radius:18px;box-shadow:0 16px 48px rgba(0,0,0,.10)}
h1{margin:0 0 12px;font-size:26px;font-weight:700;color:var(--ink)}
h1.bad{color:var(--bad)}
p{margin:0 0 20px;font-size:16px;line-height:1.5;color:var(--muted)}
a.cta{display:inline-block;padding:12px 26px;border-radius:999px;background:linear-gradient(135deg,#FFD616,#F2AE38);color:#33200A;font-weight:600;text-decoration:none}
p.foot{margin:24px 0 0;font-size:13px;color:var(--faint)}
</style>
</head>
<body>
<main class="card">
)";

constexpr char kSignedIn[] = R"(<h1>Signed in</h1>
<p>Finish unlocking in the Tesra app.</p>
<p><a class="cta" href="tesra://open">Open Tesra</a></p>
)";

constexpr char kFailed[] = R"(<h1 class="bad">Sign-in failed</h1>
<p>You can close this tab and try again in Tesra.</p>
)";

constexpr char kPageFoot[] = R"(<p class="foot">Then this tab can be closed.</p>
</main>
</body>
</html>
)";

} // namespace

// `success` means only that the callback had "code". The loopback server sends this page before
// exchange() runs, so the page cannot tell how the exchange ends.
QByteArray OAuthFlow::closePage(bool success) {
    return QByteArray(kPageHead) + (success ? kSignedIn : kFailed) + kPageFoot;
}

void OAuthFlow::log(const QString& line) { m_deps.log.appendSyncLog(line, QStringLiteral("auth")); }

QCoro::Task<SupabaseSession> OAuthFlow::signInWithProvider(SupabaseProvider provider) {
    QString verifier = SupabaseAuth::newCodeVerifier();
    QString challenge = SupabaseAuth::codeChallenge(verifier);
    co_return co_await desktop(provider, std::move(verifier), std::move(challenge));
}

QCoro::Task<SupabaseSession> OAuthFlow::desktop(SupabaseProvider provider, QString verifier, QString challenge) {
    std::optional<QUrl> callback;
    {
        // The server lives only for the wait: whatever ends it closes the port and drops open connections.
        LoopbackCallbackServer server(m_deps.timers, &OAuthFlow::closePage);
        // Must precede authorizeUrl(): redirectAddress() contains the port, which is 0 until the
        // server listens.
        server.listen();
        const QUrl authorize = m_deps.auth.authorizeUrl(provider, server.redirectAddress(), challenge);
        log(QStringLiteral("desktop oauth start, loopback port %1").arg(server.port()));
        // An unset openUrl counts as a browser that did not open and takes the same path as a
        // false result.
        const bool opened = m_deps.openUrl && co_await m_deps.openUrl(authorize);
        if (!opened) {
            if (!m_deps.browserMissing) throw AccountError(QStringLiteral("Could not open the browser."));
            // The same address typed into a browser by hand reaches the same server, which keeps waiting.
            log(QStringLiteral("the browser did not open; the sign-in link is offered to copy"));
            m_deps.browserMissing(authorize);
        }
        // The three minutes start here, so the time spent opening the browser is not counted. A
        // callback that landed during that time is returned without waiting.
        callback = co_await server.firstCallback(kWait);
    }
    if (!callback) {
        log(QStringLiteral("loopback callback never landed (3m) — browser likely detoured to the web vault"));
        throw AccountError(QStringLiteral("Sign-in timed out. Please try again."));
    }
    // The log line is chosen by the presence of "code" alone; the value is not read here.
    const bool hasCode = QUrlQuery(*callback).hasQueryItem(QStringLiteral("code"));
    log(QStringLiteral("loopback callback landed (%1)")
            .arg(hasCode ? QStringLiteral("code") : QStringLiteral("error")));
    platform::AppActivation activation(m_deps.host);
    // Awaited before the exchange, so the application is asked to come forward without waiting for
    // the authentication service to reply.
    co_await activation.activateApp();
    co_return co_await exchange(*callback, std::move(verifier));
}

QCoro::Task<SupabaseSession> OAuthFlow::exchange(QUrl callback, QString verifier) {
    const QUrlQuery query(callback);
    // "code" is tested first, so a callback that carries both "code" and "error" still goes to the
    // exchange.
    if (query.hasQueryItem(QStringLiteral("code"))) {
        QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        co_return co_await m_deps.auth.exchangeCode(std::move(code), std::move(verifier));
    }
    // The longer description is preferred. With "error=access_denied" and no description the
    // message is "access_denied"; when both are empty, the loop ends and the sign-in counts as
    // cancelled.
    for (const char* key : {"error_description", "error"}) {
        const QString said = query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
        if (!said.isEmpty()) throw AccountError(said);
    }
    throw AccountError(QStringLiteral("Sign-in was cancelled."));
}

} // namespace tesra::account
