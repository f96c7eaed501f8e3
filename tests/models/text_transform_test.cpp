/*
 * Checks the text transforms one by one, then the order of their labels and the dispatch by enum
 * value through applyTransform.
 */
#include "models/text_transform.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace tesra::models;

// White space alone separates words, so "e-mail" and "don't" get one capital each, and the white
// space itself is kept. The capital goes to the first letter, not the first character: "3d"
// becomes "3D". A leading ß becomes "SS", while the one inside "straße" stays. The letter outside
// the BMP is passed over like a digit, so the "b" after it is raised.
TEST(TextTransform, TitleCase) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("hello WORLD"), QStringLiteral("Hello World")},
        {QStringLiteral("don't stop"), QStringLiteral("Don't Stop")},
        {QStringLiteral("3d models"), QStringLiteral("3D Models")},
        {QStringLiteral("e-mail"), QStringLiteral("E-mail")},
        {QStringLiteral("  two\tspaces\nÉCOLE"), QStringLiteral("  Two\tSpaces\nÉcole")},
        {QStringLiteral("straße ßig"), QStringLiteral("Straße SSig")},
        {QStringLiteral("\U0001D400bc x"), QStringLiteral("\U0001D400Bc X")}, // a letter outside the BMP
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(titleCase(text), want);
    }
}

TEST(TextTransform, OtherTransformsAndLabels) {
    EXPECT_EQ(singleLine(QStringLiteral("\t one\n\ntwo  three \r\n")), QStringLiteral("one two three"));
    EXPECT_EQ(upperCase(QStringLiteral("straße")), QStringLiteral("STRASSE"));
    EXPECT_EQ(lowerCase(QStringLiteral("ÀB")), QStringLiteral("àb"));
    // Plain text leaves the characters alone, even the white space at both ends.
    EXPECT_EQ(plainText(QStringLiteral(" a\n")), QStringLiteral(" a\n"));

    QStringList labels;
    for (TextTransform transform : kTextTransforms)
        labels.append(transformLabel(transform));
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("Plain text"), QStringLiteral("Single line"), QStringLiteral("Title Case"),
                           QStringLiteral("lowercase"), QStringLiteral("UPPERCASE")}));
    EXPECT_EQ(applyTransform(TextTransform::titleCase, QStringLiteral("a b")), QStringLiteral("A B"));
}
