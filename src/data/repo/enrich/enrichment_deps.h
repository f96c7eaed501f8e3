#pragma once

class QNetworkAccessManager;

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra

namespace tesra::ai {
class AiSettings;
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

class AiAccount;
class EnrichmentHost;
class VectorIndex;

// What the enrichment collaborators are built from; the repository hands out its own members, which all
// outlive them.
struct EnrichmentDeps {
    EnrichmentHost& host;
    AiAccount& account;
    store::TesraDb& db;
    ai::AiSettings& ai; // the sidecar client, when there is one, and the embedding model in use
    prefs::Preferences& prefs;
    VectorIndex& vectors; // the in-memory copy the semantic search ranks by
    const blobs::BlobFolder& blobs;
    Clock& clock;
    TimerSource& timers;
    QNetworkAccessManager& network;
};

} // namespace tesra::repo
