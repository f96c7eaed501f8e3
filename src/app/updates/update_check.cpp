/*
 * Fetches a JSON manifest and decides whether it offers this platform something newer than the
 * running version. checkForUpdate vets the address, waits for the reply under a deadline, and
 * turns each failure it recognises into a result with a readable message instead of throwing. A
 * usable manifest goes to updateFromManifest, which picks the platform's entry and compares
 * versions number by number. Finding nothing to offer counts as being up to date, not as a
 * failure.
 */
#include "app/updates/update_check.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace tesra::app {
namespace {

// The coroutine may be running inside a signal of the reply when it lets go of it, so the deletion
// waits for the event loop.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

UpdateResult failed(QString message) { return {.outcome = UpdateOutcome::failed, .message = std::move(message)}; }

// Errors of the connection itself, below HTTP (Qt numbers them 1 to 99; TLS has its own).
bool isSocketFailure(QNetworkReply::NetworkError error) {
    // The two exclusions lie inside the range: a failed handshake (6) has its own message in
    // checkForUpdate, and a cancelled operation (5) falls to the general one. A host that was not
    // found (3) counts as a socket failure.
    return int(error) >= 1 && int(error) <= 99 && error != QNetworkReply::SslHandshakeFailedError &&
           error != QNetworkReply::OperationCanceledError;
}

// Gives the key looked up under "platforms" in the manifest. Every system other than macOS uses
// the Linux entry.
QString platformKey(platform::HostOs os) {
    return os == platform::HostOs::MacOs ? QStringLiteral("macos") : QStringLiteral("linux");
}

} // namespace

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

UpdateCheck::UpdateCheck(QNetworkAccessManager& network, UpdateCheckOptions options)
    : m_network(network), m_options(options) {}

QUrl UpdateCheck::manifestUrl() {
    if (qEnvironmentVariableIsSet("TESRA_UPDATE_MANIFEST")) return QUrl(qEnvironmentVariable("TESRA_UPDATE_MANIFEST"));
    return QUrl(QStringLiteral(TESRA_UPDATE_BASE_URL "/latest.json"));
}

QCoro::Task<UpdateResult> UpdateCheck::checkForUpdate(QString runningVersion) {
    // A blank version would be read as 0 by compareVersions, which would make nearly any release
    // look newer.
    if (runningVersion.trimmed().isEmpty())
        co_return failed(QStringLiteral("Tesra couldn't read its own version number."));
    const QUrl url = manifestUrl();
    const QString host = url.host();
    // What the manifest says decides what gets downloaded, so it comes over TLS; only a local test server may
    // speak plain HTTP.
    const bool secure = url.scheme().toLower() == u"https";
    if (!isWebAddress(url) || (!secure && !isLoopbackHost(host)))
        co_return failed(QStringLiteral("The update check failed: the update file is only read over https."));

    QNetworkRequest request(url);
    // Follows redirects but refuses one from https to http, so the check on the address made above
    // is not undone along the way.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, DeleteLater> reply{m_network.get(request)};
    // An abort by the timer looks like any other cancelled request in the reply's error, so the
    // flag records that time ran out.
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&timedOut, watched = reply.get()] {
        timedOut = true;
        watched->abort();
    });
    // Limits the whole exchange, body included, rather than the silence between bytes. Abort
    // finishes the reply, which is what wakes the await below.
    deadline.start(m_options.limit);
    if (!reply->isFinished()) co_await reply.get();
    deadline.stop();

    if (timedOut) co_return failed(QStringLiteral("The update check timed out reaching %1.").arg(host));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer came, so the cause is sought in the connection. Once
    // there is a status, it decides.
    if (!status.isValid()) {
        const QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::SslHandshakeFailedError)
            co_return failed(QStringLiteral("The secure connection to %1 failed.").arg(host));
        if (isSocketFailure(error)) {
            const QString why = reply->errorString().trimmed();
            co_return failed(why.isEmpty() ? QStringLiteral("Could not reach %1.").arg(host)
                                           : QStringLiteral("Could not reach %1: %2.").arg(host, why));
        }
        co_return failed(QStringLiteral("The update check failed: ") + reply->errorString());
    }
    if (status.toInt() != 200) co_return failed(QStringLiteral("%1 answered HTTP %2.").arg(host).arg(status.toInt()));

    QJsonParseError parseError{};
    // A body cut off partway still carries status 200; its unfinished JSON is caught here as a
    // parse error.
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        co_return failed(QStringLiteral("The update file on %1 couldn't be read.").arg(host));
    if (!document.isObject())
        co_return failed(QStringLiteral("The update file on %1 was not in the expected format.").arg(host));
    const QJsonObject manifest = document.object();
    const QJsonValue version = manifest.value(QStringLiteral("version"));
    // Absent, null and blank all count as missing, whereas a number such as 2 gets the message
    // below. The top-level version is required even when the platform's entry has its own.
    if (version.isUndefined() || version.isNull() || (version.isString() && version.toString().trimmed().isEmpty()))
        co_return failed(QStringLiteral("The update file on %1 is missing a version.").arg(host));
    if (!version.isString()) co_return failed(QStringLiteral("The update check failed: its version is not text."));
    // An empty result also covers a manifest with no entry for this platform, or an entry without
    // a url, and both end as up to date.
    if (auto info = updateFromManifest(manifest, runningVersion))
        co_return UpdateResult{.outcome = UpdateOutcome::available, .info = std::move(info)};
    co_return UpdateResult{.outcome = UpdateOutcome::upToDate};
}

std::optional<QJsonObject> UpdateCheck::platformEntry(const QJsonObject& manifest) const {
    const QJsonValue platforms = manifest.value(QStringLiteral("platforms"));
    if (!platforms.isObject()) return std::nullopt;
    const QJsonValue entry = platforms.toObject().value(platformKey(m_options.os));
    if (!entry.isObject()) return std::nullopt;
    return entry.toObject();
}

std::optional<UpdateInfo> UpdateCheck::updateFromManifest(const QJsonObject& manifest,
                                                          const QString& runningVersion) const {
    const std::optional<QJsonObject> entry = platformEntry(manifest);
    if (!entry) return std::nullopt;
    const auto text = [](const QJsonObject& object, const char* key) {
        return object.value(QLatin1String(key)).toString().trimmed();
    };
    // An entry's "version": null is no version of its own, as when the key is absent.
    const QJsonValue own = entry->value(QStringLiteral("version"));
    // An entry's own version wins over the manifest's. If it is present but blank or not text, it
    // becomes empty and nothing is offered; the manifest's version does not step in.
    const QString version = own.isUndefined() || own.isNull() ? text(manifest, "version") : text(*entry, "version");
    const QString url = text(*entry, "url");
    // The comparison has to give 1, so an equal or older release is not offered.
    if (version.isEmpty() || url.isEmpty() || compareVersions(version, runningVersion) < 1) return std::nullopt;
    // A blank checksum becomes nullopt rather than empty text, because SelfUpdate::installsItself
    // takes the presence of a value as permission to install.
    const QString sha256 = text(*entry, "sha256");
    return UpdateInfo{.version = version,
                      .url = url,
                      .notes = text(manifest, "notes"),
                      .sha256 = sha256.isEmpty() ? std::nullopt : std::optional<QString>(sha256)};
}

// Cuts at the first plus or minus sign, so "1.4.0-beta+7" gives 1, 4, 0 and ranks equal to
// "1.4.0". A piece that is not a number, or overflows 64 bits, counts as 0: "2.x.1" gives 2, 0, 1.
QList<qint64> UpdateCheck::parts(const QString& version) {
    qsizetype cut = version.size();
    for (const QChar mark : {u'+', u'-'}) {
        const qsizetype at = version.indexOf(mark);
        if (at >= 0) cut = std::min(cut, at);
    }
    QList<qint64> numbers;
    for (const QString& piece : version.left(cut).split(u'.')) {
        bool ok = false;
        const qint64 number = piece.trimmed().toLongLong(&ok);
        numbers.append(ok ? number : 0);
    }
    return numbers;
}

int UpdateCheck::compareVersions(const QString& a, const QString& b) {
    const QList<qint64> left = parts(a);
    const QList<qint64> right = parts(b);
    // Runs to the longer list and reads missing places as 0, so "1.2" equals "1.2.0". Places
    // compare as numbers: "1.10" beats "1.9.3" because 10 is more than 9.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = left.value(i, 0);
        const qint64 y = right.value(i, 0);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace tesra::app
