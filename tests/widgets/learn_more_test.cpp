/*
 * Checks that a help key ends either in a browser launch or in a plain false. Both tests hand over
 * a pair of functions: fakeTable turns the key into an address, and a lambda records the URL
 * instead of opening a browser. The recorded list then shows whether a launch was attempted at
 * all, which the boolean answer alone would not.
 */
#include "widgets/learn_more.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tesra::widgets {
namespace {

// A help table of one key that throws for every other key, like the real one.
QString fakeTable(const QString& key) {
    if (key == QLatin1String("sync.addDevice")) return QStringLiteral("https://help.example/help/add-a-device");
    if (key == QLatin1String("broken.address")) return QStringLiteral("::not a url::");
    throw std::invalid_argument("unknown help key");
}

TEST(OpenHelp, OpensKnownKeysAndAnswersFalseForEveryFailure) {
    QList<QUrl> opened;
    // Captured by reference, so changing it later changes what the same launcher answers without
    // building new links.
    bool launcherAnswer = true;
    HelpLinks links{.urlFor = fakeTable, .launch = [&](const QUrl& url) {
                        opened << url;
                        return launcherAnswer;
                    }};
    EXPECT_TRUE(openHelp(QStringLiteral("sync.addDevice"), links));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://help.example/help/add-a-device"));

    // Wrong letter case and the empty key make the table throw. The last key does return text, but
    // text that is no usable URL, so it must fail before the launcher is reached.
    for (const char* key : {"sync.adddevice", "", "broken.address"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(openHelp(QString::fromLatin1(key), links));
    }
    EXPECT_EQ(opened.size(), 1) << "nothing is launched for a key the table refuses";

    launcherAnswer = false;
    EXPECT_FALSE(openHelp(QStringLiteral("sync.addDevice"), links));
    links.launch = [](const QUrl&) -> bool { throw std::runtime_error("no browser"); };
    EXPECT_FALSE(openHelp(QStringLiteral("sync.addDevice"), links));
    // Default links hold two empty functions, and calling either one would throw
    // std::bad_function_call.
    EXPECT_FALSE(openHelp(QStringLiteral("sync.addDevice"), HelpLinks{}));
}

TEST(LearnMore, ClickOpensItsPage) {
    QList<QUrl> opened;
    LearnMore link(QStringLiteral("sync.addDevice"), HelpLinks{.urlFor = fakeTable, .launch = [&](const QUrl& u) {
                                                                   opened << u;
                                                                   return true;
                                                               }});
    QList<bool> answers;
    QObject::connect(&link, &LearnMore::opened, [&](bool ok) { answers << ok; });
    link.resize(link.sizeHint());
    EXPECT_GT(link.sizeHint().width(), 20);
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_EQ(answers, QList<bool>{true});
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
} // namespace tesra::widgets
