// The picker as a user meets it on an X11 desktop: a real window over the desktop repository and the Linux host,
// keys typed through the X server, and the chosen text read back from the clipboard by another X client.
#include "data/repo/local_desk_repo.h"
#include "fakes/time/manual_time.h"
#include "platform/channel/channel_registry.h"
#include "platform/linux/linux_host.h"
#include "platform/system/app_activation.h"
#include "theme/tesra_theme.h"
#include "ui/popup/popup_view.h"
#include "util/time/timer_source.h"

#include "data/repo/capture/capture_pipeline.h"
#include "platform/linux/x11_peers.h"
#include "support/coro.h"
#include "support/desk_repo_builder.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tesra::ui {
namespace {

using test::xclipRead;
using test::xdotool;

// The desktop repository, telling when the picker's last query has shown its last page (its ranked one, when a
// ranking follows), so the test acts on rows that no longer move.
class SettlingRepo final : public repo::LocalDeskRepo {
public:
    using LocalDeskRepo::LocalDeskRepo;

    QCoro::Task<void> setQuery(QString text, models::Scope scope, std::optional<qint64> from, std::optional<qint64> to,
                               models::SortMode sort) override {
        const int call = ++m_calls;
        m_latest = text;
        m_settled = false;
        co_await LocalDeskRepo::setQuery(std::move(text), scope, from, to, sort);
        // An older query can end after a newer one started; only the newest one settles the window.
        if (call == m_calls) m_settled = true;
    }

    // The newest query is `text` and has shown its last page.
    [[nodiscard]] bool settledOn(const QString& text) const { return m_settled && m_latest == text; }

private:
    int m_calls = 0;
    QString m_latest;
    bool m_settled = false;
};

class PopupViewX11Test : public testing::Test {
protected:
    void SetUp() override {
        repo = test::DeskRepoBuilder(dir.path(), channels, time, timers).load<SettlingRepo>();
        // The tour is over: it would cover the window while the test types.
        test::await(repo->markCoachMarksSeen());
    }

    test::TempDir dir;
    platform::ChannelRegistry channels;
    platform::linux_host::LinuxHost host{
        channels, {.autostartFolder = dir.file(QStringLiteral("autostart")), .soundRoots = {dir.path()}}};
    platform::AppActivation activation{channels};
    // Item times step by the clock, which moves only when told; the debounce and the host run on real timers.
    ManualTime time;
    QtTimerSource timers;
    std::unique_ptr<SettlingRepo> repo;
};

TEST_F(PopupViewX11Test, TypingFiltersAndDownThenEnterPutTheSecondRowOnTheClipboard) {
    const QStringList seeded = {
        QStringLiteral("quarterly budget review notes"),
        QStringLiteral("kubectl rollout restart deployment/api"),
        QStringLiteral("lunch order for friday"),
        QStringLiteral("kubectl get pods --namespace billing"),
        QStringLiteral("https://example.com/team/handbook"),
    };
    for (const QString& text : seeded) {
        time.advance(60'000);
        ASSERT_TRUE(repo->capture().captureText(text)) << text.toStdString();
    }

    QWidget window;
    new theme::TesraTheme(&window, theme::TesraColors::light());
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    int closes = 0;
    Observable<int> summons{0};
    auto* view = new PopupView(PopupHost{.repo = repo.get(), .onClose = [&] { ++closes; }, .summonSignal = &summons},
                               PopupServices{.clock = &time, .timers = &timers}, &window);
    column->addWidget(view);
    window.resize(520, 680);
    host.setWindow(&window);

    // Summoned as the shell does it: the host shows and activates the window, the picker focuses its search box.
    ASSERT_TRUE(test::await(activation.presentWindow(true)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 10'000));
    summons.set(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->results().size() == seeded.size(); }, 10'000));
    ASSERT_TRUE(view->searchBox()->hasFocus());

    // Typed through the X server: only the two matching items stay, in the order of the query's last page.
    ASSERT_TRUE(
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("kubectl")}));
    const auto shown = [&] {
        QSet<QString> texts;
        for (const models::Tesra& item : view->results())
            texts.insert(item.content.value_or(QString()));
        return texts;
    };
    const QSet<QString> matching = {seeded[1], seeded[3]};
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return repo->settledOn(QStringLiteral("kubectl")) && shown() == matching; }, 10'000));
    EXPECT_EQ(view->searchText(), QStringLiteral("kubectl"));
    ASSERT_EQ(shown(), matching);

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().selected == 1; }, 10'000));
    const QString chosen = view->results()[1].content.value_or(QString());

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 10'000)) << "a copy without a paste-back hides";
    const auto onClipboard = xclipRead(QStringLiteral("UTF8_STRING"));
    ASSERT_TRUE(onClipboard) << "no clipboard owner answered";
    EXPECT_EQ(QString::fromUtf8(*onClipboard), chosen);
}

} // namespace
} // namespace tesra::ui
