#pragma once

#include "data/repo/local_desk_repo.h"
#include "data/repo/local_desk_repo_deps.h"
#include "fakes/time/manual_time.h"

#include "support/coro.h"
#include "support/printers.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace tesra::test {

// A desktop repository as the tests build it: over a data folder, a host and a clock, with what else a test gives
// it; every part it is not given is the repository's own default. `deps` is open, so a fixture's hook can change any
// part before the repository is built.
class DeskRepoBuilder {
public:
    DeskRepoBuilder(QString dataDir, platform::HostChannels& host, Clock& clock, TimerSource& timers)
        : deps{.dataDir = std::move(dataDir), .host = &host, .clock = &clock, .timers = &timers} {}
    // Timers that fire as the clock is moved.
    DeskRepoBuilder(QString dataDir, platform::HostChannels& host, ManualTime& time)
        : DeskRepoBuilder(std::move(dataDir), host, time, time) {}

    // The machine's name (the device label) and the application's version; COMPUTERNAME is not set.
    DeskRepoBuilder& machine(QString hostName, std::optional<QString> version = std::nullopt) {
        deps.hostName = [hostName = std::move(hostName)] { return hostName; };
        deps.computerName = [] { return std::optional<QString>(); };
        deps.appVersion = [version = std::move(version)] { return version; };
        return *this;
    }
    DeskRepoBuilder& deviceIds(account::DeviceIdSource& ids) {
        deps.deviceIds = &ids;
        return *this;
    }
    DeskRepoBuilder& keys(crypto::SecureKeyStore& store) {
        deps.keyStore = &store;
        return *this;
    }
    DeskRepoBuilder& log(platform::AppLog& appLog) {
        deps.log = &appLog;
        return *this;
    }
    DeskRepoBuilder& openBlob(repo::BlobOpener opener) {
        deps.openBlob = std::move(opener);
        return *this;
    }
    DeskRepoBuilder& endpoints(account::AccountEndpoints services) {
        deps.endpoints = std::move(services);
        return *this;
    }

    // Built, not loaded: it has no store until a test loads it.
    template <typename Repo = repo::LocalDeskRepo>
    [[nodiscard]] std::unique_ptr<Repo> build() const {
        return std::make_unique<Repo>(deps);
    }
    // Built and loaded, as a start of the application leaves it.
    template <typename Repo = repo::LocalDeskRepo>
    [[nodiscard]] std::unique_ptr<Repo> load() const {
        std::unique_ptr<Repo> repo = build<Repo>();
        await(repo->load());
        return repo;
    }

    repo::LocalDeskRepoDeps deps;
};

} // namespace tesra::test
