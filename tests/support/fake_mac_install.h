#pragma once

#include "platform/fake/fake_process_runner.h"

#include <QDir>

namespace tesra::test {

inline const QString kHdiutil = QStringLiteral("/usr/bin/hdiutil");
inline const QString kDitto = QStringLiteral("/usr/bin/ditto");

// The macOS tools an update installs with, faked on `runner`: attaching a disk image shows its bundle in the
// mount point and detaching takes it away again; copying the bundle makes the target folder.
inline void fakeMacInstallTools(platform::FakeProcessRunner& runner) {
    using platform::ProcessResult;
    runner.script(kHdiutil, [](const QStringList& args) -> std::optional<ProcessResult> {
        if (args.first() == QStringLiteral("attach"))
            QDir().mkpath(args.at(args.size() - 2) + "/Tesra.app");
        else
            QDir(args.last() + "/Tesra.app").removeRecursively();
        return ProcessResult{};
    });
    runner.script(kDitto, [](const QStringList& args) -> std::optional<ProcessResult> {
        QDir().mkpath(args.at(1));
        return ProcessResult{};
    });
}

} // namespace tesra::test
