#pragma once

#include "data/repo/local_desk_repo.h"
#include "fakes/keychain/in_memory_key_store.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_host.h"
#include "shot_file.h"
#include "theme/tesra_colors.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

namespace tesra::screenshots {

// Lets queued layout and paint work run before a picture is taken.
inline void settle() {
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// Runs a task to its end on a nested loop.
inline void await(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

// A desktop repository in a scratch folder on a clock that stands still, its host a fake, for the pictures of
// the windows that stand on one. Not loaded yet, so the host's answers can be put in place first.
struct ScratchDesk {
    QTemporaryDir data;
    ManualTime time;
    platform::FakeHost host;
    // The pictures never reach the desktop's keyring; one that fails shows what a missing keyring looks like.
    crypto::InMemoryKeyStore keys;
    repo::LocalDeskRepo repo{repo::LocalDeskRepoDeps{
        .dataDir = data.path(),
        .host = &host,
        .clock = &time,
        .timers = &time,
        .hostName = [] { return QStringLiteral("studio"); },
        .computerName = [] { return std::optional<QString>(); },
        .appVersion = [] { return std::optional<QString>(QStringLiteral("1.0.0")); },
        .keyStore = &keys,
    }};
};

// Writes `<name>-dark.png` or `<name>-light.png` and says so.
inline bool save(QWidget& widget, const QDir& out, const QString& name, const theme::TesraColors& colors) {
    return writeShot(widget, out.filePath(QStringLiteral("%1-%2.png").arg(name, colors.isDark ? "dark" : "light")));
}

} // namespace tesra::screenshots
