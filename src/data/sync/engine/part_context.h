#pragma once

#include <memory>

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra

namespace tesra::platform {
class AppLog;
}

namespace tesra::blobs {
class BlobFolder;
}

namespace tesra::sync {

class ApiClient;
class PulledWrites;
class SyncFiles;
class SyncHealth;
class SyncHost;
class SyncLink;
struct AccountView;

// What each part of the sync engine (the pull, the outbox, the AI-record exchange) is built with. All of it
// belongs to the engine, or to what the engine was built with, and outlives the parts.
struct PartContext {
    SyncLink& link;
    SyncHealth& health;
    ApiClient& api;
    Clock& clock;
    TimerSource& timers;
    const blobs::BlobFolder& blobs;
    platform::AppLog& log;
    SyncHost& host;
    SyncFiles& files;
    AccountView& view;
    PulledWrites& writes;
    // Expires as the engine goes: a coroutine of a part that resumes after a request checks it before touching
    // anything of the engine's.
    std::weak_ptr<char> alive;
};

} // namespace tesra::sync
