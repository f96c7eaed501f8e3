#pragma once

#include "voice_worker/text/punct_runtime.h"

#include <memory>

namespace tesra::voice {

// The punctuation network on ONNX Runtime, CPU only: intra-operation threads min(4, max(1, threads)), one
// inter-operation thread, sequential execution, no spinning in either pool.
class OnnxPunctRuntime final : public PunctRuntime {
public:
    // Throws PunctError: "Punctuation model must use CPU only." when the runtime lacks its CPU provider,
    // another sentence when the network does not load.
    OnnxPunctRuntime(const QString& networkFile, int threads);
    ~OnnxPunctRuntime() override;

    PunctPrediction run(const std::vector<qint64>& ids) override;

private:
    struct Session;
    std::unique_ptr<Session> m_session;
};

} // namespace tesra::voice
