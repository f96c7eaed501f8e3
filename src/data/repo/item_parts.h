#pragma once

#include <QString>

#include <functional>

namespace tesra {
class Clock;
}

namespace tesra::store {
class TesraDb;
}

namespace tesra::blobs {
class BlobFolder;
}

namespace tesra::prefs {
struct Preferences;
}

namespace tesra::repo {

// What every writer of items goes through: the store (none before it opened), the preferences, the blob folder,
// the clock, the device label new items carry, and whether a store write queues a sync push. The repository
// builds it once and hands the same parts to capturing and editing, so both write items the same way.
struct ItemParts {
    std::function<store::TesraDb*()> store;
    prefs::Preferences& prefs;
    const blobs::BlobFolder& blobs;
    const Clock& clock;
    std::function<QString()> deviceLabel;
    // Whether store writes queue a sync push.
    std::function<bool()> queuePushes;
};

} // namespace tesra::repo
