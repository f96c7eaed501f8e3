// The picker over the desktop repository itself, whose result window ranks a searched query in the background.
#include "popup_fixture.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/local_desk_repo.h"
#include "support/coro.h"
#include "support/desk_repo_builder.h"
#include "support/temp_dir.h"

namespace tesra::ui::test {
namespace {

class PopupOverDeskRepo : public PopupFixture {
protected:
    void SetUp() override {
        PopupFixture::SetUp();
        host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
        desk = tesra::test::DeskRepoBuilder(dir.path(), host, time).machine(QStringLiteral("workstation")).load();
        // The tour is over: it would take the keys once it shows.
        tesra::test::await(desk->markCoachMarksSeen());
    }
    void TearDown() override {
        PopupFixture::TearDown();
        desk.reset();
    }

    void openOver(const QStringList& texts) {
        // A minute apart, as copies are: the list orders them by time.
        for (const QString& text : texts) {
            ASSERT_TRUE(desk->capture().captureText(text));
            time.advance(60'000);
        }
        PopupHost h = hostFor(repo);
        h.repo = desk.get();
        view = new PopupView(std::move(h), services(), window.get());
        window->layout()->addWidget(view);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown().size() == texts.size(); }, 30'000));
    }

    // Types `text` into the search box and waits until the repository's window holds that query with its ranking,
    // as the picker asked for it after the pause in typing.
    void search(const QString& text) {
        view->searchBox()->clear();
        QTest::keyClicks(view->searchBox(), text);
        pastDebounce();
        tesra::test::await(
            desk->setQuery(text, models::Scope::all, std::nullopt, std::nullopt, models::SortMode::relevance));
        settle();
    }

    [[nodiscard]] QStringList shown() const {
        QStringList out;
        for (const Tesra& item : view->results())
            out.append(item.content.value_or(QString()));
        return out;
    }
    [[nodiscard]] std::optional<Tesra> row(const QString& text) const {
        for (const Tesra& item : view->results())
            if (item.content == text) return item;
        return std::nullopt;
    }
    [[nodiscard]] bool saysNoResults() const {
        return view->listArea() && view->listArea()->objectName() == QStringLiteral("noMatches");
    }

    tesra::test::TempDir dir;
    std::unique_ptr<repo::LocalDeskRepo> desk;
};

// Undo puts the deleted item back in the list it was deleted from, at its place, whether a search was typed (its
// results ranked) or not, and by the toast's button as by Ctrl+Z.
TEST_F(PopupOverDeskRepo, AnUndoneDeleteShowsItsItemAgainInTheSearchedList) {
    const QString soup = QStringLiteral("red lentil soup");
    const QString stew = QStringLiteral("green lentil stew");
    openOver({soup, stew, QStringLiteral("tomato salad")});
    const struct {
        const char* query;
        const char* deleted;
        bool byKey;
    } cases[] = {
        {"lentil", "red lentil soup", false},
        {"lentil", "green lentil stew", true},
        {"soup", "red lentil soup", true},
        {"", "green lentil stew", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " / " + c.deleted + (c.byKey ? " / Ctrl+Z" : " / Undo"));
        search(QString::fromLatin1(c.query));
        const QStringList before = shown();
        const std::optional<Tesra> target = row(QString::fromLatin1(c.deleted));
        ASSERT_TRUE(target) << before.join(u'|').toStdString();

        tesra::test::await(view->deleteItem(*target));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown().contains(target->content.value()); }, 30'000));
        if (before.size() == 1) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return saysNoResults(); }, 30'000));
        }

        if (c.byKey) {
            view->searchBox()->setFocus();
            press(Qt::Key_Z, Qt::ControlModifier);
        } else {
            ASSERT_TRUE(clickToastAction(QStringLiteral("Deleted")));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == before; }, 30'000))
            << "shown: " << shown().join(u'|').toStdString() << "\nbefore: " << before.join(u'|').toStdString();
        EXPECT_FALSE(saysNoResults());
        ASSERT_TRUE(desk->byUid(target->uid)) << "the store has it back";
    }
}

} // namespace
} // namespace tesra::ui::test
