#include "models/normalize_tag.h"

#include <QList>

#include <gtest/gtest.h>

namespace tesra::models {
namespace {

TEST(NormalizeTag, TrimsLowerCasesAndJoinsWordsWithOneHyphen) {
    struct Case {
        QString typed;
        QString want;
    };
    const QList<Case> cases = {
        {QStringLiteral("  Foo   Bar "), QStringLiteral("foo-bar")},
        {QStringLiteral("My  Tag"), QStringLiteral("my-tag")},
        {QStringLiteral("ops"), QStringLiteral("ops")},
        // Tabs, line breaks and no-break spaces are white space like the space itself.
        {QStringLiteral("a\t\nb\u00a0c"), QStringLiteral("a-b-c")},
        // Nothing but white space is changed: "#", "," and existing hyphens stay.
        {QStringLiteral("#Work, Q3"), QStringLiteral("#work,-q3")},
        {QStringLiteral("a - b"), QStringLiteral("a---b")},
        {QStringLiteral("\u00c9T\u00c9"), QStringLiteral("\u00e9t\u00e9")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(normalizeTag(c.typed), c.want);
    }
}

} // namespace
} // namespace tesra::models
