/*
 * Runs a punctuation network through ONNX Runtime's C interface and turns its raw output tensors
 * into a class and capitalisation flags for each input position. The constructor loads the network
 * and records its output names; run wraps the ids as a 1 x T tensor, requests all those outputs
 * and decodes the second and third. Status results pass through check, which turns a failure into
 * PunctError, while the objects the runtime creates go into unique_ptrs whose deleters call the
 * matching release function.
 */
#include "voice_worker/text/onnx_punct_runtime.h"

#include <QFile>

#include <onnxruntime_c_api.h>

#include <algorithm>
#include <string>

namespace tesra::voice {

namespace {

const OrtApi& ort() {
    // Looked up once. GetApi returns null when the loaded runtime is older than the headers' API
    // version, and then each call throws.
    static const OrtApi* api = OrtGetApiBase()->GetApi(ORT_API_VERSION);
    if (!api) throw PunctError("ONNX Runtime does not offer the API this worker was built for");
    return *api;
}

void check(OrtStatus* status) {
    if (!status) return;
    // The message belongs to the status, so it is copied before the status is released.
    const std::string message = ort().GetErrorMessage(status);
    ort().ReleaseStatus(status);
    throw PunctError(message);
}

// The release functions are function pointers stored in the OrtApi table, so the template takes a
// pointer to the table member and looks the function up when the deleter runs.
template <typename T, void (*OrtApi::*Release)(T*)>
struct Releaser {
    void operator()(T* p) const {
        if (p) (ort().*Release)(p);
    }
};
using Env = std::unique_ptr<OrtEnv, Releaser<OrtEnv, &OrtApi::ReleaseEnv>>;
using Options = std::unique_ptr<OrtSessionOptions, Releaser<OrtSessionOptions, &OrtApi::ReleaseSessionOptions>>;
using SessionPtr = std::unique_ptr<OrtSession, Releaser<OrtSession, &OrtApi::ReleaseSession>>;
using MemoryInfo = std::unique_ptr<OrtMemoryInfo, Releaser<OrtMemoryInfo, &OrtApi::ReleaseMemoryInfo>>;
using ValuePtr = std::unique_ptr<OrtValue, Releaser<OrtValue, &OrtApi::ReleaseValue>>;
using TypeInfo = std::unique_ptr<OrtTensorTypeAndShapeInfo,
                                 Releaser<OrtTensorTypeAndShapeInfo, &OrtApi::ReleaseTensorTypeAndShapeInfo>>;

bool cpuProviderAvailable() {
    char** providers = nullptr;
    int count = 0;
    check(ort().GetAvailableProviders(&providers, &count));
    bool cpu = false;
    for (int i = 0; i < count; ++i)
        cpu = cpu || std::string(providers[i]) == "CPUExecutionProvider";
    // The runtime allocated the list, so it goes back through the runtime's own call, with the
    // same count.
    check(ort().ReleaseAvailableProviders(providers, count));
    return cpu;
}

// A view of an output: data points into the OrtValue's own memory, so it is valid only while that
// value lives. In run, the outputs vector keeps the values alive until decoding is done.
struct Tensor {
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    std::vector<int64_t> shape;
    const void* data = nullptr;
};

Tensor tensorOf(OrtValue* value) {
    OrtTensorTypeAndShapeInfo* raw = nullptr;
    check(ort().GetTensorTypeAndShape(value, &raw));
    const TypeInfo info(raw);
    Tensor t;
    check(ort().GetTensorElementType(info.get(), &t.type));
    size_t rank = 0;
    check(ort().GetDimensionsCount(info.get(), &rank));
    t.shape.resize(rank);
    check(ort().GetDimensions(info.get(), t.shape.data(), rank));
    void* data = nullptr;
    check(ort().GetTensorMutableData(value, &data));
    t.data = data;
    return t;
}

// Element i of a numeric or boolean tensor as a double.
double element(const Tensor& t, std::size_t i) {
    switch (t.type) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL:
        return static_cast<const bool*>(t.data)[i] ? 1 : 0;
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
        return double(static_cast<const int64_t*>(t.data)[i]);
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
        return static_cast<const int32_t*>(t.data)[i];
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
        return static_cast<const float*>(t.data)[i];
    default:
        throw PunctError("punctuation network output of an unexpected type");
    }
}

bool isFloat(const Tensor& t) { return t.type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT; }

} // namespace

// Members are destroyed in reverse order, so the session is released before the environment it was
// created in. Keep env declared first.
struct OnnxPunctRuntime::Session {
    Env env;
    SessionPtr session;
    std::vector<std::string> outputs;
};

OnnxPunctRuntime::OnnxPunctRuntime(const QString& networkFile, int threads) : m_session(std::make_unique<Session>()) {
    if (!cpuProviderAvailable()) throw PunctError("Punctuation model must use CPU only.");
    OrtEnv* env = nullptr;
    check(ort().CreateEnv(ORT_LOGGING_LEVEL_ERROR, "tesra-voice", &env));
    m_session->env.reset(env);
    OrtSessionOptions* rawOptions = nullptr;
    check(ort().CreateSessionOptions(&rawOptions));
    const Options options(rawOptions);
    // A request for 0 threads gives 1, and a request for 8 gives 4.
    check(ort().SetIntraOpNumThreads(options.get(), std::min(4, std::max(1, threads))));
    check(ort().SetInterOpNumThreads(options.get(), 1));
    check(ort().SetSessionExecutionMode(options.get(), ORT_SEQUENTIAL));
    // Without spinning, idle pool threads sleep instead of using up a core between runs.
    check(ort().AddSessionConfigEntry(options.get(), "session.intra_op.allow_spinning", "0"));
    check(ort().AddSessionConfigEntry(options.get(), "session.inter_op.allow_spinning", "0"));
    // No execution provider is appended: the session runs on the CPU provider alone.
    OrtSession* session = nullptr;
    check(ort().CreateSession(env, QFile::encodeName(networkFile).constData(), options.get(), &session));
    m_session->session.reset(session);

    OrtAllocator* allocator = nullptr;
    check(ort().GetAllocatorWithDefaultOptions(&allocator));
    size_t count = 0;
    check(ort().SessionGetOutputCount(session, &count));
    // run reads outputs 1 and 2 by index, so at least three must exist. The first is requested but
    // not read.
    if (count < 3) throw PunctError("punctuation network has too few outputs");
    for (size_t i = 0; i < count; ++i) {
        char* name = nullptr;
        check(ort().SessionGetOutputName(session, i, allocator, &name));
        // The allocator owns the name, so a copy is kept and the original is freed at once.
        m_session->outputs.emplace_back(name);
        check(ort().AllocatorFree(allocator, name));
    }
}

OnnxPunctRuntime::~OnnxPunctRuntime() = default;

PunctPrediction OnnxPunctRuntime::run(const std::vector<qint64>& ids) {
    OrtMemoryInfo* rawMemory = nullptr;
    check(ort().CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &rawMemory));
    const MemoryInfo memory(rawMemory);
    // The tensor created below uses this buffer without copying it, so the vector must outlive
    // inputValue and must not be resized. The copy also converts qint64 to int64_t, which can be
    // distinct types of the same width.
    std::vector<int64_t> input(ids.begin(), ids.end());
    const int64_t shape[] = {1, int64_t(input.size())};
    OrtValue* rawInput = nullptr;
    check(ort().CreateTensorWithDataAsOrtValue(memory.get(), input.data(), input.size() * sizeof(int64_t), shape, 2,
                                               ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &rawInput));
    const ValuePtr inputValue(rawInput);

    const char* inputNames[] = {"input_ids"};
    std::vector<const char*> outputNames;
    // These pointers refer to strings held by the session object, whose list does not change after
    // construction.
    for (const std::string& name : m_session->outputs)
        outputNames.push_back(name.c_str());
    // Null entries tell the runtime to allocate the outputs itself; the unique_ptrs below then
    // take ownership of them.
    std::vector<OrtValue*> rawOutputs(outputNames.size(), nullptr);
    const OrtValue* inputs[] = {inputValue.get()};
    check(ort().Run(m_session->session.get(), nullptr, inputNames, inputs, 1, outputNames.data(), outputNames.size(),
                    rawOutputs.data()));
    std::vector<ValuePtr> outputs;
    for (OrtValue* value : rawOutputs)
        outputs.emplace_back(value);

    // Classes: one per position, or scores per class to take the best of. Capitalisation: per position a
    // list of flags, booleans or scores above one half.
    const Tensor classes = tensorOf(outputs[1].get());
    const Tensor caps = tensorOf(outputs[2].get());
    const std::size_t positions = input.size();
    PunctPrediction out;
    out.classes.resize(positions, 0);
    out.caps.resize(positions);
    // Only a float tensor of rank 3 is read as scores per class; any other layout is taken as one
    // class number per position.
    const bool classScores = isFloat(classes) && classes.shape.size() == 3;
    const std::size_t classWidth = classScores ? std::size_t(classes.shape.back()) : 1;
    // Capitalisation output that is not of rank 3 gives width 0, which leaves each position's flag
    // list empty.
    const std::size_t capWidth = caps.shape.size() == 3 ? std::size_t(caps.shape.back()) : 0;
    for (std::size_t p = 0; p < positions; ++p) {
        if (classScores) {
            std::size_t best = 0;
            // Scores lie row after row: with 4 classes, position 2 uses elements 8 to 11. The
            // strict comparison keeps the lowest class on a tie.
            for (std::size_t c = 1; c < classWidth; ++c)
                if (element(classes, p * classWidth + c) > element(classes, p * classWidth + best)) best = c;
            out.classes[p] = qint64(best);
        } else {
            out.classes[p] = qint64(element(classes, p));
        }
        // Float scores must exceed 0.5, so exactly 0.5 gives false; for boolean or integer flags,
        // a value above zero gives true.
        for (std::size_t c = 0; c < capWidth; ++c)
            out.caps[p].push_back(element(caps, p * capWidth + c) > (isFloat(caps) ? 0.5 : 0.0));
    }
    return out;
}

} // namespace tesra::voice
