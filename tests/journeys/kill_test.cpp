// A kill in the middle of a burst of copies loses nothing the program had stored, and leaves a sound store.
#include "journeys/journey_fixture.h"

#include <QSet>

namespace tesra::test {
namespace {

class KillJourney : public Journey {};

TEST_F(KillJourney, SigkillMidBurstKeepsEveryStoredItemAndASoundStore) {
    ASSERT_TRUE(startHidden());

    // Another client copies one text after another (each xclip serves its text until the next one takes the
    // clipboard), while the program stores them.
    QProcess burst;
    burst.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("i=0; while [ $i -lt 400 ]; do i=$((i+1)); "
                                              "printf 'burst copy number %s' $i | xclip -selection clipboard -i; "
                                              "done")});
    ASSERT_TRUE(burst.waitForStarted());
    const QString stored = QStringLiteral("SELECT content FROM tesras WHERE content LIKE 'burst copy number %'");
    QStringList before;
    ASSERT_TRUE(eventually([&] {
        before = home.tryRows(stored);
        return before.size() >= 15;
    })) << "the burst was not being stored";
    // Whatever a reader saw committed is what the program reported stored; the kill comes while copies still arrive.
    tesra->kill();
    burst.kill();
    burst.waitForFinished(10'000);

    start();
    ASSERT_TRUE(tesra->waitForScreen([](const Screen& s) { return s.answered; }, "the program started again").answered);
    const QStringList rowsAfter = home.rows(stored);
    const QSet<QString> after(rowsAfter.cbegin(), rowsAfter.cend());
    for (const QString& text : before)
        EXPECT_TRUE(after.contains(text)) << "lost at the kill: " << text.toStdString();
    EXPECT_EQ(home.rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    for (const char* index : {"tesras_fts", "tesras_tri"})
        EXPECT_TRUE(sqlRows(home.database(),
                            QStringLiteral("INSERT INTO %1(%1) VALUES('integrity-check')").arg(QLatin1String(index))))
            << index << " failed its integrity check";

    // The store goes on taking copies after the restart.
    copyText(QStringLiteral("the first copy after the restart"));
}

} // namespace
} // namespace tesra::test
