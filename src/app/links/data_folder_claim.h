#pragma once

#include "platform/paths/data_folder_lock.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tesra::app {

class InstanceChannel;

// Which start runs for a data folder. The start that takes the folder's lock runs, and listens on the socket for
// later starts; a later start hands its arguments to it there and ends. The lock decides, whatever runtime folder
// each start was given and however close together two starts come: the socket only carries the hand-over.
struct DataFolderClaim {
    enum class Outcome {
        run,         // this start holds the folder (or, where it cannot be locked, nothing else answered): it runs
        handedOver,  // the running program took the arguments: this start ends
        unanswered,  // the running program took the request but was too busy to confirm it: this start ends
        unreachable, // another program holds the folder and nothing answered at the socket in time: this start ends
    };
    Outcome outcome = Outcome::unreachable;
    // Held while this start runs; none when the folder could not be locked.
    std::optional<platform::DataFolderLock> lock;

    // `dataDir` exists. `channel` listens once this start is to run. A holder that is not listening yet (it took
    // the lock a moment ago) is asked again until `patience` has passed; one that ended meanwhile leaves the lock to
    // this start.
    [[nodiscard]] static DataFolderClaim make(const QString& dataDir, const QString& socketPath,
                                              const QStringList& arguments, InstanceChannel& channel,
                                              std::chrono::milliseconds patience = std::chrono::seconds(3));
};

} // namespace tesra::app
