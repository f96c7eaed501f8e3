/*
 * Drives a live passphrase field in a shown window and reads back what a user would see: the
 * strength meter with its band word, the weak warning, the bullets and the suggested words. The
 * fixture puts the field beside a separate repeat input, which the field is handed so that it can
 * empty it. Text arrives by key presses, by setText or by the suggest button, and the checks then
 * go through the field's accessors.
 */
#include "ui/passphrase/vault_passphrase_field.h"

#include "crypto/passphrase_suggestion.h"
#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tesra::ui {
namespace {

using crypto::PassphraseBand;

class VaultPassphraseFieldTest : public testing::Test {
protected:
    void SetUp() override {
        // The window is shown last, once the theme and both inputs are in it: isVisible() is true
        // in Qt only when the parents are visible too.
        new theme::TesraTheme(&window, theme::TesraColors::dark());
        auto* column = new QVBoxLayout(&window);
        repeat = new QLineEdit(&window);
        field = new VaultPassphraseField(QStringLiteral("Choose a vault passphrase"), repeat, &window);
        column->addWidget(field);
        column->addWidget(repeat);
        window.resize(420, 200);
        window.show();
    }

    QWidget window;
    // Both widgets are children of `window`, which deletes them; these pointers only give the
    // tests access.
    QLineEdit* repeat = nullptr;
    VaultPassphraseField* field = nullptr;
};

TEST_F(VaultPassphraseFieldTest, TheMeterAndWarningFollowEveryKeystroke) {
    EXPECT_FALSE(field->meterShown()) << "empty: only the input and the suggestion";
    EXPECT_FALSE(field->warningShown());
    EXPECT_TRUE(field->suggestButton()->isVisible());

    QTest::keyClicks(field->input(), QStringLiteral("a"));
    EXPECT_TRUE(field->meterShown());
    EXPECT_EQ(field->bandWord(), QStringLiteral("Weak"));
    EXPECT_TRUE(field->warningShown());

    // The bands as the estimate rates them; the warning goes from okay on.
    const struct {
        const char* text;
        PassphraseBand band;
        const char* word;
    } cases[] = {
        {"abc", PassphraseBand::weak, "Weak"},
        {"zkqjvwxplm", PassphraseBand::okay, "Okay"},
        {"zkqjvwxplmrtgh", PassphraseBand::strong, "Strong"},
        {"zkqjvwxplmrtghbnfd", PassphraseBand::excellent, "Excellent"},
    };
    // setText replaces the whole text, so each case is rated alone: ten letters reach okay,
    // fourteen strong, eighteen excellent.
    for (const auto& c : cases) {
        field->setText(QString::fromLatin1(c.text));
        ASSERT_TRUE(field->strength()) << c.text;
        EXPECT_EQ(field->strength()->band, c.band) << c.text;
        EXPECT_EQ(field->bandWord(), QString::fromLatin1(c.word));
        EXPECT_EQ(field->warningShown(), c.band == PassphraseBand::weak) << c.text;
    }

    // The host clearing the text hides the meter again.
    field->input()->clear();
    EXPECT_FALSE(field->meterShown());
    EXPECT_FALSE(field->warningShown());
}

TEST_F(VaultPassphraseFieldTest, BulletsUntilShownAndTheToggleSaysWhatItWillDo) {
    QTest::keyClicks(field->input(), QStringLiteral("s3cret"));
    EXPECT_TRUE(field->obscured());
    // displayText() is what the input paints, so six typed characters must give six bullets.
    EXPECT_EQ(field->input()->displayText(), QString(6, QChar(0x2022)));
    EXPECT_EQ(field->revealButton()->options().tooltip, QStringLiteral("Show"));
    field->revealButton()->tap();
    EXPECT_EQ(field->input()->displayText(), QStringLiteral("s3cret"));
    EXPECT_EQ(field->revealButton()->options().tooltip, QStringLiteral("Hide"));
    // Checked after the reveal, so the hints to the input method must hold while the text is
    // readable too.
    EXPECT_TRUE(field->input()->inputMethodHints() & Qt::ImhSensitiveData);
    EXPECT_TRUE(field->input()->inputMethodHints() & Qt::ImhNoPredictiveText);
}

TEST_F(VaultPassphraseFieldTest, SuggestFillsWordsShowsThemAndEmptiesTheRepeatInput) {
    repeat->setText(QStringLiteral("typed before"));
    field->suggestButton()->tap();
    EXPECT_TRUE(repeat->text().isEmpty());
    EXPECT_FALSE(field->obscured()) << "the words are shown so they can be written down";
    // Splitting at single spaces also catches a doubled or trailing one, which would add an empty
    // part to the count.
    EXPECT_EQ(field->text().split(u' ').size(), crypto::kSuggestedWordCount);
    ASSERT_TRUE(field->strength());
    EXPECT_EQ(field->bandWord(), QStringLiteral("Strong"));
    EXPECT_FALSE(field->warningShown());
}

} // namespace
} // namespace tesra::ui
