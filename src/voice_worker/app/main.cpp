// tesra-voice: the voice worker. The app starts it with its model folder and speaks its line protocol on
// standard input and output.
#include "voice_worker/worker/worker_main.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tesra::voice::workerMain(app.arguments().mid(1), QCoreApplication::applicationDirPath(), false);
}
