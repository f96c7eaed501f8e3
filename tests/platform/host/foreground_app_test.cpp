/*
 * Checks how the host's reports about applications become short keys, tags, running-app lists,
 * caret points and copy context, and how small host-backed services behave with and without an
 * answer. The key and tag rules are plain functions driven by tables or direct calls. The rest
 * goes through a fake host, where an answer stays in force until the test replaces it, so the
 * order of the steps inside a test matters. Arguments sent to the host are checked through the
 * last recorded call.
 */
#include "platform/apps/app_keys.h"
#include "platform/apps/foreground_app.h"
#include "platform/fake/fake_host.h"
#include "platform/input/input_injector.h"
#include "platform/system/app_activation.h"
#include "platform/system/desktop_notification.h"

#include "support/coro.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tesra::platform;
using tesra::test::await;

namespace {
const QString kFront = QStringLiteral("tesra/frontmost");
// Builds an application in the shape the host reports it; the tests below leave out or blank one
// of the two fields to reach the fallbacks.
QVariantMap app(const QString& id, const QString& name) { return {{"bundleId", id}, {"name", name}}; }
} // namespace

TEST(AppKeys, MacAppKeyRules) {
    struct Case {
        const char* bundleId;
        const char* name;
        std::optional<QString> key;
    };
    // A known bundle id wins over the name and ignores case, and several terminal programs share
    // one key. Otherwise the name is lowercased and loses its spaces, so "My App 2" gives myapp2,
    // and a long one is cut to 24 characters, ending at x. With a one-letter or empty name the
    // last part of the bundle id is used: org.example.tool gives tool. The program's own bundle
    // has no key.
    const Case cases[] = {
        {"COM.GOOGLE.CHROME", "Whatever", QStringLiteral("chrome")},
        {kOwnBundleId, "Tesra", std::nullopt},
        {"org.example.tool", "T", QStringLiteral("tool")},
        {"nodots", "", QStringLiteral("nodots")},
        {"org.example.app", "My App 2", QStringLiteral("myapp2")},
        {"org.example.long", "abcdefghij klmnopqrst uvwxyz1234", QStringLiteral("abcdefghijklmnopqrstuvwx")},
        {"com.googlecode.iterm2", "iTerm", QStringLiteral("terminal")},
        {"org.gnome.Terminal", "Terminal", QStringLiteral("terminal")},
        {"org.kde.konsole", "Konsole", QStringLiteral("terminal")},
        {"xterm", "XTerm", QStringLiteral("terminal")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundleId);
        EXPECT_EQ(macAppKey(QString::fromLatin1(c.bundleId), QString::fromLatin1(c.name)), c.key);
    }
}

TEST(AppKeys, SourceTagRules) {
    EXPECT_EQ(foregroundAppTagFrom(std::nullopt), std::nullopt);
    EXPECT_EQ(foregroundAppTagFrom(QStringLiteral("finder")), std::nullopt);
    EXPECT_EQ(foregroundAppTagFrom(QStringLiteral("winword")), QStringLiteral("word"));
    EXPECT_EQ(foregroundAppTagFrom(QStringLiteral("code - insiders")), QStringLiteral("vscode"));
    EXPECT_EQ(foregroundAppTagFrom(QStringLiteral("x")), std::nullopt);
    // The alias decides here, not a general removal of plus signs: the next case keeps its plus
    // and its dot and loses only the underscore.
    EXPECT_EQ(foregroundAppTagFrom(QStringLiteral("notepad++")), QStringLiteral("notepad"));
    EXPECT_EQ(foregroundAppTagFrom(QStringLiteral("my_app+1.x")), QStringLiteral("myapp+1.x"));
    // Fixes the size of the set, so adding or removing a system key means changing this number as
    // well.
    EXPECT_EQ(systemAppKeys().size(), 28);
}

TEST(ForegroundApp, FrontmostRunningAppsAndCaret) {
    FakeHost host;
    ForegroundApp front(host);
    EXPECT_EQ(await(front.frontmostApp()), std::nullopt);
    EXPECT_TRUE(await(front.runningApps()).isEmpty());

    host.answer(kFront, QStringLiteral("frontmost"),
                app(QStringLiteral("com.microsoft.VSCode"), QStringLiteral("Code")));
    EXPECT_EQ(await(front.foregroundAppKey()), QStringLiteral("vscode"));
    EXPECT_EQ(await(front.foregroundAppTag()), QStringLiteral("vscode"));
    // When the program itself is in front there is no key, so it is not reported as the foreground
    // application.
    host.answer(kFront, QStringLiteral("frontmost"), app(QString::fromLatin1(kOwnBundleId), QStringLiteral("Tesra")));
    EXPECT_EQ(await(front.foregroundAppKey()), std::nullopt);
    // An entry without a bundle id is no application at all, even though it has a name.
    host.answer(kFront, QStringLiteral("frontmost"), QVariantMap{{"name", "NoId"}});
    EXPECT_EQ(await(front.frontmostApp()), std::nullopt);

    // Six entries shrink to three. Terminal and iTerm2 share a key, and the first one seen keeps
    // its name; the null entry and Finder are left out; Zed has no name and shows its key instead.
    // Chrome comes last here but first in the result, because the list is sorted rather than kept
    // in the host's order.
    host.answer(kFront, QStringLiteral("runningApps"),
                QVariantList{app("com.apple.Terminal", "Terminal"), app("com.googlecode.iterm2", "iTerm2"), QVariant(),
                             app("com.apple.finder", "Finder"), app("org.zed.Zed", ""),
                             app("com.google.Chrome", "Google Chrome")});
    EXPECT_EQ(await(front.runningApps()),
              (QList<RunningApp>{{"chrome", "Google Chrome"}, {"terminal", "Terminal"}, {"zed", "zed"}}));

    // Whole and fractional numbers may be mixed, but there must be exactly two of them. The string
    // "2" is refused below although QVariant could convert it.
    host.answer(kFront, QStringLiteral("caretScreenPoint"), QVariantList{10.5, 20});
    EXPECT_EQ(await(front.caretScreenPoint()), QPointF(10.5, 20));
    host.answer(kFront, QStringLiteral("caretScreenPoint"), QVariantList{1, 2, 3});
    EXPECT_EQ(await(front.caretScreenPoint()), std::nullopt);
    host.answer(kFront, QStringLiteral("caretScreenPoint"), QVariantList{1, QStringLiteral("2")});
    EXPECT_EQ(await(front.caretScreenPoint()), std::nullopt);
}

TEST(ForegroundApp, CopyContextKeepsWordsOnlyForTheSameSelection) {
    FakeHost host;
    ForegroundApp front(host);
    const QString copied = QStringLiteral("brown fox");
    host.answer(kFront, QStringLiteral("copyContext"),
                QVariantMap{{"title", "Notes"}, {"selected", copied}, {"before", "the quick"}, {"after", "jumps"}});
    auto context = await(front.readCopyContext(copied));
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->title, QStringLiteral("Notes"));
    EXPECT_EQ(context->before, QStringLiteral("the quick"));
    EXPECT_EQ(context->after, QStringLiteral("jumps"));
    EXPECT_EQ(context->url, std::nullopt);

    // The reported selection is not the copied text, so the words around it belong to something
    // else and are dropped. The title does not depend on the selection and stays.
    host.answer(kFront, QStringLiteral("copyContext"),
                QVariantMap{{"title", "Notes"}, {"selected", "something else entirely"}, {"before", "x"}});
    context = await(front.readCopyContext(copied));
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->title, QStringLiteral("Notes"));
    EXPECT_TRUE(context->before.isEmpty());

    // With no "before" given, it is cut out of the whole value: the text in front of "brown fox"
    // is "the quick ", and the space at its end is trimmed.
    host.answer(kFront, QStringLiteral("copyContext"),
                QVariantMap{{"selected", copied}, {"value", "the quick brown fox jumps over"}});
    context = await(front.readCopyContext(copied));
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->before, QStringLiteral("the quick"));

    // A title of spaces counts as none, and with no words either there is nothing to return, so
    // the whole context is absent.
    host.answer(kFront, QStringLiteral("copyContext"), QVariantMap{{"title", "  "}});
    EXPECT_EQ(await(front.readCopyContext(copied)), std::nullopt);
}

TEST(ForegroundApp, ALateCopyContextAnswerIsDropped) {
    FakeHost host;
    ForegroundApp front(host);
    // The answer itself would do, since its selection matches the text asked for. Only the 800 ms
    // delay, longer than the reader waits, can make the result empty.
    host.answerAfter(kFront, QStringLiteral("copyContext"),
                     QVariantMap{{"title", "Late"}, {"selected", "x"}, {"before", "a"}}, 800ms);
    EXPECT_EQ(await(front.readCopyContext(QStringLiteral("x"))), std::nullopt);
}

TEST(HostRequests, InputActivationLoginSoundAndToast) {
    FakeHost host;
    InputInjector input(host);
    AppActivation activation(host);
    LoginItem login(host);
    HostFeedback feedback(host);

    // No handlers at all: defaults, and the void requests swallow the failure.
    EXPECT_FALSE(await(input.inputInjectionAvailable()));
    await(input.sendPaste());
    await(activation.activateApp());
    EXPECT_FALSE(await(activation.presentWindow(true)));
    EXPECT_FALSE(await(login.isLaunchAtStartupEnabled()));
    EXPECT_FALSE(await(feedback.showNativeGemToast()));

    host.answer(QStringLiteral("tesra/input"), QStringLiteral("accessibilityTrusted"), true);
    // Two methods get the same null answer but read it differently: presenting the window still
    // reports false, while the toast further down reports true.
    host.answer(QStringLiteral("tesra/activate"), QStringLiteral("present"), QVariant());
    host.answer(QStringLiteral("tesra/native_toast"), QStringLiteral("showGemToast"), QVariant());
    host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("set"), true);
    host.answer(QStringLiteral("tesra/sound"), QStringLiteral("play"), true);
    // The argument asks for the system's permission prompt and must reach the host as "prompt".
    EXPECT_TRUE(await(input.inputInjectionAvailable(true)));
    EXPECT_EQ(host.callsTo("tesra/input", "accessibilityTrusted").last().arguments,
              QVariant(QVariantMap{{"prompt", true}}));
    EXPECT_FALSE(await(activation.presentWindow(true)));
    EXPECT_EQ(host.callsTo("tesra/activate", "present").last().arguments, QVariant(QVariantMap{{"activate", true}}));
    EXPECT_TRUE(await(feedback.showNativeGemToast())); // a null answer counts as shown
    EXPECT_TRUE(await(login.setLaunchAtStartup(true)));
    EXPECT_EQ(host.callsTo("tesra/login_item", "set").last().arguments, QVariant(QVariantMap{{"enable", true}}));
    EXPECT_TRUE(await(feedback.playPromotionSound()));
    EXPECT_EQ(host.callsTo("tesra/sound", "play").last().arguments,
              QVariant(QVariantMap{{"asset", "assets/sounds/tesra-sound.wav"}}));
    EXPECT_FALSE(activation.claimKeyboardFocus());
}

TEST(ActionableNotification, BodyAndActionClicksEachRunTheCallbackOnce) {
    int runs = 0;
    // The callback refers to the local counter, so the counter has to outlive the notification.
    const DesktopNotification n = actionableNotification(QStringLiteral("Tesra reminders"),
                                                         QStringLiteral("You have 4 reminders due."), [&] { ++runs; });
    EXPECT_EQ(n.title, QStringLiteral("Tesra reminders"));
    n.clicked();
    EXPECT_EQ(runs, 1);
    // A click with an index is a click on an action, and one without is a click on the body. Both
    // reach the same callback, one run per click, hence 1 and then 2.
    n.clicked(0);
    EXPECT_EQ(runs, 2);
}
