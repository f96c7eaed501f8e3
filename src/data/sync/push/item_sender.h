#pragma once

#include "data/sync/api/api_request.h"
#include "data/sync/engine/part_context.h"
#include "data/sync/push/outbox_reply.h"
#include "models/tesra.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace tesra::sync {

struct BlobUpload;

// The requests of the outbox, one per queued operation: an item push (its blob uploaded first when the server does
// not hold it yet, then its sealed envelope) or a delete. Each answers a Reply and never throws: a transport error
// is an exchange without an answer. Keeps the progress of the blob upload under way for the screens.
class ItemSender {
public:
    explicit ItemSender(PartContext context) : m_ctx(std::move(context)) {}

    // The blob first when the server does not hold it, then the envelope.
    [[nodiscard]] QCoro::Task<Reply> pushTesra(models::Tesra item);
    [[nodiscard]] QCoro::Task<Reply> putEnvelope(models::Tesra item);
    // `queuedAt` goes with it: the account keeps a version of the item changed after it.
    [[nodiscard]] QCoro::Task<Reply> deleteRemote(QString uid, qint64 queuedAt);
    // A reply whose outcome is known without a request.
    [[nodiscard]] static QCoro::Task<Reply> known(Outcome outcome);

    [[nodiscard]] std::optional<double> uploadFraction(const QString& uid) const;
    // The least advanced upload; none when nothing uploads.
    [[nodiscard]] std::optional<double> uploadingFraction() const;
    void forgetProgress() { m_uploadProgress.clear(); }

private:
    // None when the blob went up; else the outcome of the push (the file is gone, the server refused it, ...).
    [[nodiscard]] QCoro::Task<std::optional<Outcome>> uploadBlobFirst(models::Tesra item);
    [[nodiscard]] BlobUpload blobUpload(const QString& uid, const QString& key, const QByteArray& sealed);
    // The headers to go on with after an upload request carrying `refused` was answered 401 other than for a
    // revoked session: the token refreshed (once, as for any refused request); none when no fresh one came.
    // `carried`: the upload's earlier requests went through with them.
    [[nodiscard]] QCoro::Task<std::optional<Headers>> renewedHeaders(Headers refused, bool carried);
    void setUploadProgress(const QString& uid, std::optional<double> fraction);

    PartContext m_ctx;
    QHash<QString, double> m_uploadProgress;
    qint64 m_lastProgressNoticeMs = 0;
};

} // namespace tesra::sync
