#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::store {
class TesraDb;
}

namespace tesra::account {

// What binding an account needs of the repository that owns it, and nothing more: the store, this device's
// identity, the two account preferences, the held count, and the ways to drop what memory and the blob
// folder keep of items and to tell the screens.
class BindingHost {
public:
    virtual ~BindingHost() = default;
    // None until the repository has opened its store.
    [[nodiscard]] virtual store::TesraDb* bindingStore() = 0;
    // Reads the device id when none is held yet; a failure leaves it unknown.
    [[nodiscard]] virtual QCoro::Task<void> ensureBindingDeviceId() = 0;
    [[nodiscard]] virtual std::optional<QString> bindingDeviceId() const = 0;
    [[nodiscard]] virtual std::optional<QString> bindingAppVersion() const = 0;
    [[nodiscard]] virtual QString bindingDeviceLabel() const = 0;
    // The sample items seeded before sign-in go (no remote delete is queued for them).
    virtual void purgeDemoItems() = 0;
    // The account last bound ("synced_account") and whether the merge offer was dismissed.
    [[nodiscard]] virtual std::optional<QString> syncedAccount() const = 0;
    [[nodiscard]] virtual bool mergeOfferDismissed() const = 0;
    // Keeps both and rewrites the preference file.
    virtual void saveAccountState(std::optional<QString> syncedAccount, bool mergeOfferDismissed) = 0;
    // Counts the held items again for the held-count getter; answers the count.
    virtual int recountHeld() = 0;
    // After an account switch: what was copied last must be stored anew when copied again.
    virtual void forgetCaptureMemory() = 0;
    // Items deleted from the store: what memory keeps of them (vectors, ranking) goes too.
    virtual void forgetDeletedItems(const QStringList& uids) = 0;
    // Deletes the blob files (and their derived files) of these keys.
    virtual void deleteBlobFiles(const QSet<QString>& keys) = 0;
    // The screens read again; with `itemsChanged` the result window is refilled first.
    virtual void bindingChanged(bool itemsChanged) = 0;
};

} // namespace tesra::account
