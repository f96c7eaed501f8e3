#include "support/coro.h"
#include "support/temp_dir.h"
#include "ui/dialogs/files/file_chooser.h"
#include "ui/dialogs/files/qt_file_picker.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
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

struct ChooserCase {
    const char* name;
    bool folder;
    bool accept;
};

class FileChooserTest : public testing::TestWithParam<ChooserCase> {};

// The path typed into the panel and accepted is the answer; a cancelled panel answers nothing. The panel is
// answered from the event loop, as a key press or click answers it.
TEST_P(FileChooserTest, AnswersWithThePathTheUserChose) {
    const ChooserCase& c = GetParam();
    test::TempDir dir;
    const QString folder = dir.file(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = dir.file(QStringLiteral("backup.tesravault"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("a backup");
    }
    const QString path = c.folder ? folder : file;
    QWidget window;
    window.resize(400, 300);
    window.show();

    auto task = c.folder ? chooseFolder(&window) : chooseFile(&window, QString());
    QPointer<QFileDialog> panel = window.findChild<QFileDialog*>();
    ASSERT_TRUE(panel) << "the panel did not open over the window";
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(field);
    field->setText(path);
    QTimer::singleShot(0, panel, [panel, accept = c.accept] {
        if (accept)
            static_cast<QDialog*>(panel.data())->accept();
        else
            static_cast<QDialog*>(panel.data())->reject();
    });
    const std::optional<QString> answer = test::await(std::move(task));
    if (c.accept) {
        EXPECT_EQ(answer, std::optional<QString>(path));
    } else {
        EXPECT_EQ(answer, std::nullopt);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel; }, 5000)) << "the answered panel stays";
}

// The choosers open in the folder last chosen in one of them, else in the backup folder, else in the home folder;
// never in the process's working folder.
TEST(FileChooser, OpensInTheLastFolderUsedElseTheBackupFolderElseHome) {
    const auto canonical = [](const QString& path) { return QFileInfo(path).canonicalFilePath(); };
    // Opens a chooser, notes where it opened and answers it with `answer`, or cancels it.
    const auto openIn = [&](bool file, std::optional<QString> backups, std::optional<QString> answer = {}) {
        QWidget window;
        window.show();
        auto task = file ? chooseFile(&window, QString(), backups) : chooseFolder(&window, backups);
        QPointer<QFileDialog> panel = window.findChild<QFileDialog*>();
        if (!panel) {
            ADD_FAILURE() << "no chooser opened";
            return QString();
        }
        const QString where = canonical(panel->directory().absolutePath());
        if (answer) panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(*answer);
        QTimer::singleShot(0, panel, [panel, accept = answer.has_value()] {
            if (accept)
                static_cast<QDialog*>(panel.data())->accept();
            else
                static_cast<QDialog*>(panel.data())->reject();
        });
        EXPECT_EQ(test::await(std::move(task)), answer);
        return where;
    };
    test::TempDir dir;
    const QString backups = dir.file(QStringLiteral("backups"));
    const QString exports = dir.file(QStringLiteral("exports"));
    const QString elsewhere = dir.file(QStringLiteral("working"));
    for (const QString& folder : {backups, exports, elsewhere})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere));

    EXPECT_EQ(openIn(false, backups), canonical(backups)) << "nothing chosen yet: the backup folder";
    EXPECT_EQ(openIn(true, std::nullopt), canonical(QDir::homePath())) << "without one: home";
    EXPECT_EQ(openIn(false, dir.file(QStringLiteral("gone"))), canonical(QDir::homePath()));
    EXPECT_EQ(openIn(false, backups, exports), canonical(backups));
    EXPECT_EQ(openIn(true, backups), canonical(exports)) << "the folder last chosen, in a chooser of either kind";
    ASSERT_TRUE(QDir(exports).removeRecursively());
    EXPECT_EQ(openIn(true, backups), canonical(backups)) << "the folder last chosen is gone";

    ASSERT_TRUE(QDir::setCurrent(working));
}

INSTANTIATE_TEST_SUITE_P(Cases, FileChooserTest,
                         testing::Values(ChooserCase{"FolderChosen", true, true},
                                         ChooserCase{"FileChosen", false, true}, ChooserCase{"Cancelled", true, false}),
                         [](const testing::TestParamInfo<ChooserCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tesra::ui::dialogs
