#include "app/links/data_folder_claim.h"

#include "app/links/instance_channel.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThread>

namespace tesra::app {

namespace {

Q_LOGGING_CATEGORY(lcClaim, "tesra.instance")

using Outcome = DataFolderClaim::Outcome;
using HandOver = InstanceChannel::HandOver;

constexpr unsigned long kAskAgainMs = 50;

std::optional<Outcome> endingFor(HandOver handOver) {
    switch (handOver) {
    case HandOver::confirmed:
        return Outcome::handedOver;
    case HandOver::unconfirmed:
        return Outcome::unanswered;
    case HandOver::unreachable:
        break;
    }
    return std::nullopt;
}

} // namespace

DataFolderClaim DataFolderClaim::make(const QString& dataDir, const QString& socketPath, const QStringList& arguments,
                                      InstanceChannel& channel, std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    for (;;) {
        platform::DataFolderLock lock = platform::DataFolderLock::tryLock(dataDir);
        switch (lock.state()) {
        case platform::DataFolderLock::State::held:
            // No other program holds the folder, so nothing that could answer for it listens at the socket.
            if (!channel.listen(socketPath))
                qCWarning(lcClaim) << "later starts cannot hand over to this one: no socket at" << socketPath;
            return DataFolderClaim{.outcome = Outcome::run, .lock = std::move(lock)};
        case platform::DataFolderLock::State::failed: {
            // A file system without such locks (some network shares): the socket alone decides, as well as it can.
            qCWarning(lcClaim) << "the data folder" << dataDir << "cannot be locked:" << lock.failure();
            if (const auto ending = endingFor(InstanceChannel::tryHandOver(socketPath, arguments)))
                return DataFolderClaim{.outcome = *ending, .lock = std::nullopt};
            if (!channel.listen(socketPath))
                return DataFolderClaim{.outcome = Outcome::unanswered, .lock = std::nullopt};
            return DataFolderClaim{.outcome = Outcome::run, .lock = std::nullopt};
        }
        case platform::DataFolderLock::State::busy:
            break;
        }
        if (const auto ending = endingFor(InstanceChannel::tryHandOver(socketPath, arguments)))
            return DataFolderClaim{.outcome = *ending, .lock = std::nullopt};
        // The holder listens in another runtime folder, or has not listened yet.
        if (deadline.hasExpired()) return DataFolderClaim{.outcome = Outcome::unreachable, .lock = std::nullopt};
        QThread::msleep(kAskAgainMs);
    }
}

} // namespace tesra::app
