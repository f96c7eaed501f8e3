#pragma once

#include "support/fake_account/http_wire.h"
#include "util/json/json_value.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <utility>

namespace tesra {
class Clock;
}

namespace tesra::fake {

// One account as the account API keeps it: items (last writer wins by "updated_at" against "deleted_at"),
// tombstones, AI records, blobs with multipart uploads, key parameters, devices, pairing relay slots and
// share links, plus the tokens it accepts. It knows nothing of the wire: FakeAccountServer hands it
// parsed requests. Not thread-safe; the server serialises access.
class FakeAccount {
public:
    struct Answer {
        HttpReply reply;
        bool changed = false; // items, tombstones or AI records changed: connected devices get a nudge
    };

    struct Device {
        QString deviceId;
        QString label;
        QString platform;
        std::optional<QString> appVersion;
        std::optional<qint64> lastSeenAt;
    };

    explicit FakeAccount(const Clock& clock);

    // `root` is the server's address, for the share links it hands out. `path` holds the segments below
    // the base path.
    [[nodiscard]] Answer handle(const HttpRequest& request, const QStringList& path, const QString& root);

    // ---- Credentials ----
    // None when the request's bearer token is accepted; else the 401 to answer.
    [[nodiscard]] std::optional<HttpReply> authorize(const HttpRequest& request);
    // From `expiresAt` on (epoch seconds on the account's clock) the token is answered 401
    // {"error":"token_expired"}; none: it does not expire.
    void acceptToken(const QString& token, std::optional<qint64> expiresAt = std::nullopt);
    // Requests with this token are answered 401 {"error":"session_revoked"}.
    void revokeToken(const QString& token);
    // Pushes are answered 403 {"error":"email_unverified"} while set.
    void setEmailUnverified(bool on) { m_emailUnverified = on; }
    // Enrolment requires this secret when set.
    void setEnrollSecret(std::optional<QString> secret) { m_enrollSecret = std::move(secret); }

    // ---- Limits ----
    // Item envelopes and blobs above these sizes are refused with 413 (0: no limit).
    void setMaxItemBytes(qint64 bytes) { m_maxItemBytes = bytes; }
    void setMaxBlobBytes(qint64 bytes) { m_maxBlobBytes = bytes; }
    // The part size multipart starts answer (any number, so a bad one can be tried).
    void setPartSize(qint64 bytes) { m_partSize = bytes; }

    // ---- How it lists and counts ----
    // Ways of listing and counting that the wire allows: an item page says nothing of how many rows were read for
    // it, and the summary's counts are the account's own.
    struct Listing {
        // A page is cut once `limit` rows were read, deleted ones among them, and those are then left out: runs of
        // empty pages, each with a cursor, as a key-value store's filtered scan gives. A deleted row lies where its
        // deletion put it, by its "deleted_at".
        bool pagesOverDeletedRows = false;
        qint64 countOffset = 0;     // added to the history count (negative: counts too few)
        int countNoise = 0;         // up to this many more, drawn anew for each summary (seeded)
        bool countsDeleted = false; // the history count includes deleted items
        bool sinceAfter = false;    // "since" means "greater than", not "at least" (items, tombstones, AI records)
    };
    void setListing(Listing listing) { m_listing = listing; }
    [[nodiscard]] const Listing& listing() const { return m_listing; }
    // A count that includes deleted items stops counting those deleted so far, as a server that purges old
    // deletions does: the count falls.
    void purgeCountedDeletions() { m_purgedDeletions = qint64(m_tombstones.size()); }

    // ---- What changed ----
    // Every version of an item and every deletion the account stored, in order, with the time (its clock) it did.
    struct Change {
        QString uid;
        bool deleted = false;
        qint64 stamp = 0; // "updated_at", or "deleted_at"
        qint64 atMs = 0;
        QString device; // whose request made it ("X-Tesra-Device"); empty when none did
    };
    [[nodiscard]] const QList<Change>& changes() const { return m_changes; }

    // ---- What the account holds ----
    // Stores an item envelope as a push would, without the wire (tests and benchmarks preload accounts).
    void putItem(const json::Object& envelope);
    // Every page cursor handed out so far is refused from now on with 400 {"error":"bad_cursor"}, as after the
    // server was replaced.
    void expireCursors() { ++m_cursorEpoch; }
    void deleteItem(const QString& uid, qint64 deletedAt);
    [[nodiscard]] std::optional<json::Object> item(const QString& uid) const;
    [[nodiscard]] QStringList itemUids() const;
    [[nodiscard]] QMap<QString, qint64> tombstones() const;
    void putAiRecord(const json::Object& envelope, const QString& device);
    [[nodiscard]] std::optional<json::Object> aiRecord(const QString& uid) const;
    [[nodiscard]] QStringList aiRecordUids() const;
    [[nodiscard]] std::optional<QByteArray> blob(const QString& key) const;
    [[nodiscard]] QStringList blobKeys() const;
    void putBlob(const QString& key, const QByteArray& bytes) { m_blobs[key] = bytes; }
    [[nodiscard]] int openUploads() const { return int(m_uploads.size()); }
    [[nodiscard]] int abortedUploads() const { return m_abortedUploads; }
    [[nodiscard]] std::optional<json::Object> keyParams() const { return m_keyParams; }
    void setKeyParams(std::optional<json::Object> params) { m_keyParams = std::move(params); }
    [[nodiscard]] QList<Device> devices() const { return m_devices; }
    [[nodiscard]] QStringList shareIds() const { return m_shares.keys(); }

private:
    struct StoredItem {
        QByteArray json;
        qint64 updatedAt = 0;
        bool promoted = false;
        qint64 byteSize = 0;
    };
    struct StoredAi {
        QByteArray json;
        qint64 aiAt = 0;
        int level = 0;
    };
    struct Upload {
        QString key;
        qint64 declaredSize = 0;
        QMap<int, QByteArray> parts;
    };
    struct Share {
        QByteArray sealed;
        qint64 expiresAt = 0;
        bool oneView = false;
    };

    void touchDevice(const HttpRequest& request);
    [[nodiscard]] Answer route(const HttpRequest& request, const QStringList& path, const QString& root);

    // Whether a row of time `at` lies before what a list "since" asks for.
    [[nodiscard]] bool before(qint64 at, qint64 since) const { return m_listing.sinceAfter ? at <= since : at < since; }
    Answer itemPage(const HttpRequest& request);
    // An item page read as Listing::pagesOverDeletedRows has it.
    Answer scannedPage(const HttpRequest& request, qint64 since, qint64 limit, bool promotedOnly);
    Answer pushItem(const HttpRequest& request, const QString& uid);
    Answer deleteItemRoute(const HttpRequest& request, const QString& uid);
    Answer tombstonePage(const HttpRequest& request);
    Answer aiPage(const HttpRequest& request);
    Answer pushAi(const HttpRequest& request, const QString& uid);
    Answer aiClaim(const HttpRequest& request);
    Answer aiRelease(const HttpRequest& request);
    Answer blobRoute(const HttpRequest& request, const QStringList& path);
    Answer accountSummary();
    Answer keyParamsRoute(const HttpRequest& request);
    Answer enroll(const HttpRequest& request);
    Answer devicesRoute(const HttpRequest& request, const QStringList& path);
    Answer pairRoute(const HttpRequest& request, const QStringList& path);
    Answer share(const HttpRequest& request, const QString& root);
    void eraseItem(const QString& uid);
    // Account deletion: everything goes, and its tokens stop working.
    void wipe();
    void registerDevice(const Device& device);

    const Clock& m_clock;
    QSet<QString> m_tokens;
    QHash<QString, qint64> m_tokenExpiry;
    QSet<QString> m_revoked;
    std::optional<QString> m_selfHostToken;
    std::optional<QString> m_enrollSecret;
    bool m_emailUnverified = false;
    qint64 m_maxItemBytes = 0;
    qint64 m_maxBlobBytes = 0;
    qint64 m_partSize = 32 * 1024 * 1024;

    std::map<QString, StoredItem> m_items;
    std::set<std::pair<qint64, QString>> m_itemOrder; // (updated_at, uid)
    int m_cursorEpoch = 0;
    std::map<QString, qint64> m_tombstones;
    std::set<std::pair<qint64, QString>> m_tombstoneOrder; // (deleted_at, uid)
    Listing m_listing;
    qint64 m_purgedDeletions = 0;
    QList<Change> m_changes;
    QString m_requestDevice; // of the request being handled
    std::mt19937 m_countDice{67};
    std::map<QString, StoredAi> m_ai;
    std::set<std::pair<qint64, QString>> m_aiOrder; // (ai_at, uid)
    QHash<QString, QString> m_claims;               // uid -> claiming device
    std::map<QString, QByteArray> m_blobs;
    std::map<QString, Upload> m_uploads;
    int m_nextUpload = 1;
    int m_abortedUploads = 0;
    std::optional<json::Object> m_keyParams;
    QList<Device> m_devices;
    QHash<QString, QHash<QString, QByteArray>> m_pairSlots;
    QMap<QString, Share> m_shares;
};

} // namespace tesra::fake
