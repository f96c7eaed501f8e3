// A start of the program cut down to its claim on the data folder, for tests of one program per data folder: it
// claims the folder as the program does (the lock, then the socket in $XDG_RUNTIME_DIR) and prints the outcome as
// one line: "run", "handed over", "unanswered" or "unreachable". A start that runs then prints "received" and the
// arguments of each later start as a JSON array, one line each, and ends once its standard input closes.
//   data_folder_claimer <data folder> [arguments handed over...]
// Status: 0 when it ran or handed over, 1 when it ended without either, 2 on a wrong command line.
#include "app/links/data_folder_claim.h"
#include "app/links/instance_channel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs("usage: data_folder_claimer <data folder> [arguments...]\n", stderr);
        return 2;
    }
    const QString dataDir = arguments.takeFirst();
    using tesra::app::DataFolderClaim;
    using tesra::app::InstanceChannel;
    InstanceChannel channel;
    const QString socket = InstanceChannel::socketPathFor(dataDir, InstanceChannel::runtimeDir());
    const DataFolderClaim claim = DataFolderClaim::make(dataDir, socket, arguments, channel);
    const auto say = [](const QByteArray& line) {
        std::fputs((line + '\n').constData(), stdout);
        std::fflush(stdout);
    };
    switch (claim.outcome) {
    case DataFolderClaim::Outcome::handedOver:
        say("handed over");
        return 0;
    case DataFolderClaim::Outcome::unanswered:
        say("unanswered");
        return 1;
    case DataFolderClaim::Outcome::unreachable:
        say("unreachable");
        return 1;
    case DataFolderClaim::Outcome::run:
        break;
    }
    say(claim.lock ? "run" : "run unlocked");
    QObject::connect(&channel, &InstanceChannel::received, [&](const QStringList& later) {
        say("received " + QJsonDocument(QJsonArray::fromStringList(later)).toJson(QJsonDocument::Compact));
    });
    std::thread input([&app] {
        while (std::fgetc(stdin) != EOF) {
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int status = QCoreApplication::exec();
    input.join();
    return status;
}
