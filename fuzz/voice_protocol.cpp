// The voice worker's line protocol, both ends: the worker's serve loop reads operation lines from its input
// (here a stand-in recogniser and a silent microphone), and every event line it writes is one pure-ASCII JSON
// object whose first key is "event"; the app's line reader splits the same bytes into lines of a bounded size.
#include "app/voice/line_reader.h"
#include "fuzz_input.h"
#include "util/json/json_value.h"
#include "voice_worker/engine/engine.h"
#include "voice_worker/protocol/event_writer.h"
#include "voice_worker/support/scripted_audio_source.h"
#include "voice_worker/worker/serve.h"

#include <QStringList>

#include <deque>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace tesra;

class SilentRecognizer final : public voice::Recognizer {
public:
    QString run(std::span<const float> samples16k) override {
        return samples16k.empty() ? QString() : QStringLiteral("one two");
    }
};

void checkEvent(const QByteArray& line) {
    for (const char c : line)
        if (uchar(c) > 0x7e || (uchar(c) < 0x20 && c != '\n')) fuzz::fail("an event line that is not ASCII", line);
    const std::optional<json::Value> value = json::tryParse(line);
    if (!value || !value->isObject() || value->toObject().isEmpty() ||
        value->toObject().entries().first().first != QLatin1String("event"))
        fuzz::fail("an event line that is not an event", QString::fromLatin1(line));
}

// The worker's input reader is a detached thread that may still hold its descriptor when the loop has left
// (after "shutdown"); the descriptor is pointed at /dev/null at once and closed only many inputs later.
void retire(int fd) {
    static std::deque<int> retired;
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2(null, fd);
    ::close(null);
    retired.push_back(fd);
    if (retired.size() > 256) {
        ::close(retired.front());
        retired.pop_front();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return -1;
    const QByteArray input = fuzz::bytes(data, size);

    app::LineReader reader(4096);
    for (qsizetype at = 0; at < input.size(); at += 7)
        for (const QString& line : reader.feed(input.mid(at, 7)))
            (void)json::tryParse(line);

    const int fd = ::memfd_create("ops", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, input.constData(), size_t(input.size())) != ssize_t(input.size())) std::abort();
    ::lseek(fd, 0, SEEK_SET);
    voice::test::ScriptedAudioSource audio;
    voice::EventWriter out([](const QByteArray& line) { checkEvent(line); });
    voice::serve(voice::ServeContext{
        .inputFd = fd,
        .out = out,
        .audio = audio,
        .ensureModels = [](const voice::ModelStore::Progress&, const voice::ModelStore::Canceled&) {},
        .loadEngine =
            [] {
                return std::make_unique<voice::Engine>(std::make_unique<SilentRecognizer>(), nullptr,
                                                       QStringLiteral("fuzz-1"));
            },
    });
    retire(fd);
    return 0;
}
