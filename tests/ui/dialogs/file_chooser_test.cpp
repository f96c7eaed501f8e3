#include "support/coro.h"
#include "ui/dialogs/files/file_chooser.h"
#include "ui/dialogs/files/qt_file_picker.h"

#include <QFileDialog>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace tesra::ui::dialogs {
namespace {

// What a chooser ended with, as text: "none", "error" or the chosen path.
using Outcome = std::function<QCoro::Task<QString>(QWidget* over)>;

QCoro::Task<QString> named(QCoro::Task<std::optional<QString>> chosen) {
    const std::optional<QString> path = co_await std::move(chosen);
    co_return path.value_or(QStringLiteral("none"));
}

QCoro::Task<QString> picked(QWidget* over) {
    QtFilePicker picker;
    try {
        const std::optional<QStringList> files = co_await picker.pickFiles(over);
        co_return files ? files->join(u',') : QStringLiteral("none");
    } catch (const FilePickerError&) {
        co_return QStringLiteral("error");
    }
}

// A chooser open over a window that closes (the settings window, the editor) ends with that window, as the
// user's cancel would: the coroutine waiting on it, and what it holds, does not stay suspended for good.
TEST(FileChooser, EveryChooserEndsWhenItsWindowGoesWhileItIsOpen) {
    struct Case {
        const char* name;
        Outcome open;
        QString expected;
    };
    const QList<Case> cases = {
        {"folder", [](QWidget* over) { return named(chooseFolder(over)); }, QStringLiteral("none")},
        {"file", [](QWidget* over) { return named(chooseFile(over, QStringLiteral("*.tesrabackup"))); },
         QStringLiteral("none")},
        {"files to attach", picked, QStringLiteral("error")},
    };
    for (const Case& c : cases) {
        auto* window = new QWidget;
        window->show();
        QCoro::Task<QString> ending = c.open(window);
        ASSERT_NE(window->findChild<QFileDialog*>(), nullptr) << c.name;
        delete window;
        EXPECT_EQ(tesra::test::await(std::move(ending)), c.expected) << c.name;
    }
}

TEST(FileChooser, ARejectedChooserGivesNothing) {
    QWidget window;
    window.show();
    QCoro::Task<std::optional<QString>> chosen = chooseFolder(&window);
    auto* panel = window.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    panel->reject();
    EXPECT_EQ(tesra::test::await(std::move(chosen)), std::nullopt);
}

} // namespace
} // namespace tesra::ui::dialogs
