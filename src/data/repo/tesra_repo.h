#pragma once

#include "data/account/actions/share_link.h"
#include "data/repo/item_editing.h"
#include "data/repo/item_output.h"
#include "data/repo/item_results.h"
#include "data/repo/screen_preferences.h"
#include "data/repo/sync_status_source.h"
#include "data/sync/account_info.h"
#include "models/attachment.h"
#include "models/files/blob_access.h"
#include "models/tesra.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>

#include <optional>

namespace tesra::repo {

using models::Tesra;

// The one data interface of the screens: the union of the narrow interfaces a screen may take on its own
// (ItemResults, ItemEditing, ItemOutput, SyncStatusSource, ScreenPreferences), plus the blobs, sharing and the
// account summary. A repository implements them all in one object: the screens keep calling `repo.foo()`, and
// the memory, worker and test repositories answer members directly, which accessors to separate objects would
// have made them give up. Composition lives inside the desktop repository instead, which hands each member to
// the part object it owns in one line (see LocalDeskRepo), rather than stacking base classes that forward.
// What every repository must answer is pure in those interfaces, so a repository that forgets one does not
// compile; a default remains only where "not offered here" is itself the answer (sync, sharing, reminders, the
// paste stack, files, hints), and each interface says which. `changed` fires after every change a screen shows;
// screens read the members again then. Saving and opening an item's file reach the blobs through it
// (`BlobAccess`).
class TesraRepo : public QObject,
                  public files::BlobAccess,
                  public ItemResults,
                  public ItemEditing,
                  public ItemOutput,
                  public SyncStatusSource,
                  public ScreenPreferences {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TesraRepo() override = default;

    Q_SIGNAL void changed();
    // The listenable screens watch: the repository itself.
    [[nodiscard]] TesraRepo& changes() { return *this; }

    // Asked both as a preference and by BlobAccess: none, the Downloads folder.
    [[nodiscard]] std::optional<QString> saveDir() const override { return std::nullopt; }

    // Blobs: a repository without files has none on this device and fetches none.
    virtual QCoro::Task<bool> ensureBlob(Tesra item);
    QCoro::Task<std::optional<QByteArray>> blobBytes(Tesra item) override;
    [[nodiscard]] std::optional<QString> cachedBlobPath(const Tesra& item) const override;
    [[nodiscard]] virtual std::optional<QString> attachmentPath(const Tesra& item, const QString& attachmentId) const;
    [[nodiscard]] virtual std::optional<QString> localImagePath(const Tesra& item) const;

    // The account summary, none without an account; how many items held from a previous account wait for the
    // offer to merge them.
    [[nodiscard]] virtual std::optional<sync::AccountInfo> account() const { return std::nullopt; }
    [[nodiscard]] virtual int mergeOfferCount() const { return 0; }

    // Sharing: not offered without a server.
    [[nodiscard]] virtual bool canShare() const { return false; }
    // Fails with a ShareException carrying the sentence to show.
    virtual QCoro::Task<account::ShareLink> createShare(Tesra item, bool oneView, qint64 lifetimeSecs);

protected:
    // For implementations: tell every screen to read again.
    void notifyListeners() { Q_EMIT changed(); }
};

} // namespace tesra::repo
