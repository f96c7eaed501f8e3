/*
 * Pins down how the model enums convert to text and integers. Names are parsed into values, values
 * are turned back into names, and debug strings must read as type name, dot, value name. The
 * integer checks hold two enumerators to their numeric positions, which the name checks alone
 * would not notice.
 */
#include "models/attachment_edit_result.h"
#include "models/kind.h"
#include "models/scope.h"
#include "models/sort_mode.h"
#include "models/source.h"

#include <gtest/gtest.h>

using namespace tesra::models;

TEST(EnumNames, SourceReadsUnknownNamesAsApi) {
    // The last three rows cover the fallback: an empty name, "Voice" with a capital and an unknown
    // word all read as api, so matching is case-sensitive and bad input still gives a value.
    const std::pair<const char*, Source> cases[] = {
        {"clipboard", Source::clipboard},
        {"upload", Source::upload},
        {"hotkey", Source::hotkey},
        {"share", Source::share},
        {"voice", Source::voice},
        {"api", Source::api},
        {"", Source::api},
        {"Voice", Source::api},
        {"telepathy", Source::api},
    };
    for (const auto& [name, want] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sourceFromStr(QString::fromLatin1(name)), want);
    }
    EXPECT_EQ(int(Source::api), 4); // declared order is part of the stored contract
    EXPECT_EQ(sourceName(Source::voice), QStringLiteral("voice"));
    EXPECT_EQ(debugText(Source::share), QStringLiteral("Source.share"));
}

TEST(EnumNames, KindAndQueryEnums) {
    for (Kind kind : {Kind::string, Kind::photo, Kind::file, Kind::other})
        EXPECT_EQ(kindFromStr(kindName(kind)), kind);
    // "image" is no kind name, so it falls back to other.
    EXPECT_EQ(kindFromStr(u"image"), Kind::other);
    EXPECT_EQ(debugText(Kind::photo), QStringLiteral("Kind.photo"));

    EXPECT_EQ(debugText(SortMode::relevance), QStringLiteral("SortMode.relevance"));
    EXPECT_EQ(int(AttachmentEditResult::bundleUnavailable), 2);
    EXPECT_EQ(debugText(AttachmentEditResult::tooLarge), QStringLiteral("AttachmentEditResult.tooLarge"));
}
