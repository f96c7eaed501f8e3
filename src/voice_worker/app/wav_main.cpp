// tesra-voice-wav: the voice worker's test build. The same program and serve loop as tesra-voice, with
// audio files given by --audio standing in for microphones, so tests can run whole takes without a sound
// card.
#include "voice_worker/worker/worker_main.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tesra::voice::workerMain(app.arguments().mid(1), QCoreApplication::applicationDirPath(), true);
}
