#pragma once

#include "voice_worker/models/model_store.h"

#include <functional>
#include <memory>

namespace tesra::voice {

class AudioSource;
class Engine;
class EventWriter;

// What the serve loop works with; the program passes the real ones, tests their stand-ins.
struct ServeContext {
    int inputFd = 0;
    EventWriter& out;
    AudioSource& audio;
    // Puts the models in place. Throws DownloadCancelled when `canceled` answered true, or any other
    // std::exception for a failure.
    std::function<void(const ModelStore::Progress& progress, const ModelStore::Canceled& canceled)> ensureModels;
    // Loads the engine over the models in place; throws on failure.
    std::function<std::unique_ptr<Engine>()> loadEngine;
};

// The worker's serve loop: operations from the input, events to the output, one take at a time. Returns
// after "shutdown", at the end of the input, when the input reader stopped, after a cancelled model download
// and after the fatal error; the program then ends with status 0.
void serve(const ServeContext& context);

} // namespace tesra::voice
