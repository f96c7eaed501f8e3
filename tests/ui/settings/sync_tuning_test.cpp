/*
 * Covers two parts of the settings window: the sync pane and the search tuning panel. The sync
 * pane's static text helpers are called with plain arguments and need no window, while its widget
 * tests open the window through the fixture and look controls up by object name. The tuning tests
 * build the panel directly over a SearchTuning kept in the fixture's folder, move knobs, and then
 * compare the stored value with the text the panel shows. The tuning object has to be built and
 * loaded before the panel, which keeps a plain pointer to it.
 */
#include "data/repo/results/ranking_knobs.h"
#include "data/search/search_tuning.h"
#include "ui/settings/search_tuning_panel.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/sync_pane.h"
#include "util/json/json_value.h"
#include "widgets/ghost_button.h"

#include "settings_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QWheelEvent>

namespace tesra::ui::settings {
namespace {

TEST(SyncPaneTexts, SayWhenItLastSyncedAndWhere) {
    // A fixed clock makes each age exact: now - 90 is one and a half minutes and reads as "1m", so
    // the part minute is dropped.
    constexpr qint64 now = 1'800'000'000;
    EXPECT_EQ(SyncPane::syncSentence(std::nullopt, now),
              "This device syncs to your vault. Captures replicate within ~8s.");
    EXPECT_EQ(SyncPane::syncSentence(now - 5, now), "Last synced just now \u00b7 syncs automatically.");
    EXPECT_EQ(SyncPane::syncSentence(now - 90, now), "Last synced 1m ago \u00b7 syncs automatically.");
    const QString old = SyncPane::syncSentence(now - 4 * 86'400, now);
    EXPECT_TRUE(old.startsWith("Last synced ")) << old.toStdString();
    EXPECT_FALSE(old.contains("ago")) << "four days on, the age is a date";

    // The host is meant for display: the port stays when it is needed to reach the server (8787)
    // and goes when it is the scheme's default (443 for https). Text that does not parse as a URL
    // gives no host at all, the same as having no URL.
    const struct {
        std::optional<QString> url;
        std::optional<QString> host;
    } hosts[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("https://sync.example.org"), QStringLiteral("sync.example.org")},
        {QStringLiteral("https://sync.example.org:443"), QStringLiteral("sync.example.org")},
        {QStringLiteral("http://10.0.0.5:8787"), QStringLiteral("10.0.0.5:8787")},
        {QStringLiteral("not a url"), std::nullopt},
        // An IPv6 address keeps its brackets, with a port or without one.
        {QStringLiteral("http://[fd00::5]:8787"), QStringLiteral("[fd00::5]:8787")},
        {QStringLiteral("https://[2001:db8::1]"), QStringLiteral("[2001:db8::1]")},
    };
    for (const auto& c : hosts)
        EXPECT_EQ(SyncPane::hostOf(c.url), c.host) << c.url.value_or("none").toStdString();

    // The flag picks between two sentences, and the count also decides the verbs and pronouns that
    // follow it, so singular and plural are checked for both.
    EXPECT_TRUE(SyncPane::heldText(1500, true).startsWith("1,500 items on this device belong to a different account"));
    EXPECT_TRUE(SyncPane::heldText(1500, false).startsWith("1,500 items from another account are tucked away"));
    // One item reads in the singular.
    EXPECT_TRUE(SyncPane::heldText(1, true).startsWith("1 item on this device belongs to a different account, so it "
                                                       "is tucked away"));
    EXPECT_TRUE(SyncPane::heldText(1, false).startsWith("1 item from another account is tucked away on this device. "
                                                        "It comes back"));
}

class SyncPaneTest : public SettingsFixture {};

TEST_F(SyncPaneTest, UnboundWithoutTheShellsCallbacksOffersNothingToPress) {
    open({}, SettingsView::sync);
    EXPECT_EQ(find<widgets::TextLabel>(QStringLiteral("syncTitle"))->text(), "Not connected");
    EXPECT_EQ(find<widgets::TextLabel>(QStringLiteral("syncCaption"))->text(),
              "Link this device to your vault to sync across computers.");
    // The button can still be found, but without a callback it has no handler, so pressing it does
    // nothing.
    EXPECT_FALSE(find<widgets::GhostButton>(QStringLiteral("connect"))->hasHandler());
    for (const char* hidden :
         {"syncNow", "switchAccount", "disconnect", "heldRow", "devicesRow", "securityRow", "qrRow"})
        EXPECT_FALSE(find(QString::fromLatin1(hidden))->isVisible()) << hidden;
}

TEST_F(SyncPaneTest, LeavingTheDeviceNameFieldSavesTheTrimmedName) {
    QStringList renamed;
    // With a callback the pane passes on the text as typed, outer spaces included. Without one, in
    // the second half below, it stores the name in the preferences itself, and that is where the
    // trimmed form is seen.
    open({.onRenameDevice = [&renamed](const QString& name) { renamed << name; }}, SettingsView::sync);
    QLineEdit* field = find<SyncPane>(QStringLiteral("syncPane"))->deviceField();
    // Qt gives keyboard focus only to a widget in the active window, so the window is activated
    // first. Otherwise clearFocus() further down would have no focus to take away and no save to
    // trigger.
    QApplication::setActiveWindow(window.get());
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral(" Studio "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(renamed, QStringList{" Studio "});
    field->clearFocus();
    EXPECT_EQ(renamed.size(), 2) << "leaving the field saves even an unchanged name";

    window.reset();
    open({}, SettingsView::sync);
    // The earlier field belonged to the window that was just destroyed, so it is looked up again
    // before use.
    field = find<SyncPane>(QStringLiteral("syncPane"))->deviceField();
    field->setFocus();
    field->setText(QStringLiteral("  Lab  "));
    field->clearFocus();
    EXPECT_EQ(repo->prefs().deviceName, "Lab");
}

class TuningPanelTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // The variable is set only around the constructor. load() runs after it is removed, and
        // later tests in the same process do not inherit it.
        qputenv("TESRA_SEARCH_TUNING", "1");
        tuning = std::make_unique<search::SearchTuning>(dir.path());
        qunsetenv("TESRA_SEARCH_TUNING");
        tuning->load();
        // The panel is given no model and a shipped-values function that also names none, which is
        // why the copied JSON below has a null model.
        panel = std::make_unique<SearchTuningPanel>(
            SearchTuningPanel::Options{.tuning = tuning.get(),
                                       .shipped = [] { return repo::searchTuningShipped(std::nullopt); },
                                       .model = std::nullopt,
                                       .copyText = [this](QString text) -> QCoro::Task<void> {
                                           copied << text;
                                           co_return;
                                       }});
    }
    // Declared before the panel on purpose: members are destroyed in reverse order, so the panel
    // goes first and its pointer to this object never dangles.
    std::unique_ptr<search::SearchTuning> tuning;
    std::unique_ptr<SearchTuningPanel> panel;
};

TEST_F(TuningPanelTest, KnobsStepWholeDivisionsAndShowTheirValues) {
    const auto knob = [](const QString& key) {
        for (const TuningKnob& k : SearchTuningPanel::knobs())
            if (k.key == key) return k;
        return TuningKnob{};
    };
    // The count has to be rounded: a quotient that lands just short of 80 would truncate to 79 and
    // lose the last step.
    EXPECT_EQ(knob("tagFloor").divisions(), 80) << "0.8 / 0.01 is just below 80 in doubles";
    EXPECT_EQ(knob("rrfK").divisions(), 115);
    EXPECT_EQ(panel->valueText("tag"), "0.40");
    EXPECT_EQ(panel->valueText("rrfK"), "60");
    EXPECT_EQ(panel->valueText("semFloor"), "0.38");

    // Slider positions count steps from the knob's minimum, not values: rrfK starts at 5 and moves
    // by 1, so position 10 stores 5 + 10 = 15.
    panel->moveSlider("rrfK", 10);
    EXPECT_EQ(tuning->value("rrfK", 0), 15.0);
    EXPECT_EQ(panel->valueText("rrfK"), "15");
    panel->moveSlider("kept", 7);
    // This compares doubles exactly, so the stored value must be the same double as the literal
    // 1.07, with no residue from multiplying steps.
    EXPECT_EQ(tuning->value("kept", 0), 1.07);
    EXPECT_TRUE(panel->overridden("kept"));
}

// A knob moved from the keyboard or the wheel stores its value as a drag does.
TEST_F(TuningPanelTest, KnobsMovedWithoutADragStoreTheirValues) {
    struct Case {
        const char* what;
        std::function<void(QSlider*)> move;
        double rrfK;
    };
    // The rows share one panel and run in order, each starting from the value the last one left:
    // 60, 61, 60, 70, 5. Reordering or removing a row changes what the later ones expect.
    const QList<Case> cases = {
        {"right arrow", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Right); }, 61},
        {"left arrow", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Left); }, 60},
        {"page up", [](QSlider* s) { QTest::keyClick(s, Qt::Key_PageUp); }, 60 + 10},
        {"home", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Home); }, 5},
        {"wheel",
         [](QSlider* s) {
             // An angle delta of 120 is one notch of an ordinary wheel. Qt turns it into as many
             // single steps as the system's scroll-lines setting, so with a setting of 3 the knob
             // goes from 5 to 8.
             QWheelEvent wheel(QPointF(5, 5), s->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(s, &wheel);
         },
         5.0 + QApplication::wheelScrollLines()},
    };
    auto* slider = panel->findChild<QSlider*>(QStringLiteral("knob.rrfK"));
    ASSERT_NE(slider, nullptr);
    panel->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.move(slider);
        EXPECT_EQ(tuning->value("rrfK", 0), c.rrfK);
        EXPECT_EQ(panel->valueText("rrfK"), QString::number(c.rrfK));
    }
    EXPECT_TRUE(panel->overridden("rrfK"));
}

TEST_F(TuningPanelTest, CopiedValuesListChangesInFirstSetOrder) {
    panel->moveSlider("tri", 4);
    panel->moveSlider("fts", 4);
    // Setting "tri" again changes its value but not its place, so the list stays tri, fts.
    panel->moveSlider("tri", 6);
    const json::Value copiedJson = json::parse(panel->valuesJson().toUtf8());
    const json::Object& object = copiedJson.toObject();
    EXPECT_TRUE(object.find("model")->isNull());
    EXPECT_EQ(object.find("changed")->toArray(), (json::Array{"tri", "fts"}));
    // These checks read the raw text, because parsing would hide how numbers are written and which
    // key comes first.
    EXPECT_TRUE(panel->valuesJson().contains("\"rrfK\": 60.0")) << "doubles keep a fractional digit";
    EXPECT_TRUE(panel->valuesJson().contains("\"tag\": 0.4,"));
    EXPECT_TRUE(panel->valuesJson().startsWith("{\n  \"model\": null,"));

    // The reset is made on the tuning object, not through the panel, so the panel must read its
    // values and overrides from there each time instead of keeping its own copy.
    tuning->reset();
    EXPECT_EQ(json::parse(panel->valuesJson().toUtf8()).toObject().find("changed")->toArray(), json::Array{});
    EXPECT_EQ(panel->valueText("tri"), "1.00");
    EXPECT_FALSE(panel->overridden("tri"));
}

} // namespace
} // namespace tesra::ui::settings
