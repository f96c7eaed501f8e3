#include "theme/tesra_colors.h"

#include <gtest/gtest.h>

#include <QSet>

namespace tesra::theme {
namespace {

struct Expected {
    const char* token;
    QRgb dark;
    QRgb light;
};

// Every token of both sets, written out independently of the sets themselves.
// clang-format off
const Expected kExpected[] = {
    {"background", 0xFF111110u, 0xFFF5F1E8u},
    {"sunken", 0xFF0C0C0Bu, 0xFFEFE7D6u},
    {"surface", 0xFF1D1D1Bu, 0xFFFFFFFFu},
    {"field", 0xFF262623u, 0xFFFFFFFFu},
    {"hover", 0xFF2A2A27u, 0xFFF3EEE2u},
    {"selectedFill", 0xFF2A2A27u, 0xFFFFFFFFu},
    {"accentWash", 0xFF3A3320u, 0xFFF9F0D6u},
    {"text", 0xFFF1F1EFu, 0xFF111110u},
    {"textSecondary", 0xFFB9B9B3u, 0xFF5B5B57u},
    {"textMuted", 0xFFB9B9B3u, 0xFF5B5B57u},
    {"textFaint", 0xFF8A8A84u, 0xFF6E6E68u},
    {"hint", 0xFF75756Fu, 0xFF8C8C86u},
    {"selectedText", 0xFFF1F1EFu, 0xFF111110u},
    {"accent", 0xFFF5C542u, 0xFFDA9E12u},
    {"accentBright", 0xFFFFD429u, 0xFFF2AE38u},
    {"accentText", 0xFFD8B45Cu, 0xFF7A5E14u},
    {"accentDeep", 0xFFC79A1Eu, 0xFF8A6A1Bu},
    {"onAccent", 0xFF33200Au, 0xFF33200Au},
    {"border", 0x14F1F1EFu, 0x14111110u},
    {"borderStrong", 0x29F1F1EFu, 0x29111110u},
    {"ghostHover", 0xFF262623u, 0xFFEFE7D6u},
    {"selectedCard", 0xFF262623u, 0xFFFFFFFFu},
    {"selectedBorder", 0x59F5C542u, 0xFFF0DC94u},
    {"shadowCard", 0x73000000u, 0x268C6414u},
    {"meta", 0xFF8A8A84u, 0xFF8C8C86u},
    {"chip", 0xFF332D1Eu, 0xFFF5EDD6u},
    {"chipText", 0xFFE0C878u, 0xFF7A5E14u},
    {"glass", 0x8C24241Fu, 0x47FFFFFFu},
    {"hairline", 0x1AF1F1EFu, 0x14111110u},
    {"highlight", 0x14FFFFFFu, 0x80FFFFFFu},
    {"shadowSelected", 0x30000000u, 0x2EC99127u},
    {"surfaceRaised", 0xFF24241Fu, 0xFFFFFFFFu},
    {"backdrop", 0xFF0A0A09u, 0xFFEFEADFu},
    {"inset", 0xFF0C0C0Bu, 0xFFF1EDE4u},
    {"shadowWindow", 0x99000000u, 0x33000000u},
    {"scrim", 0x99000000u, 0x2E000000u},
    {"shadowSoft", 0x59000000u, 0x1F8C6414u},
    {"track", 0xFF2E2E2Au, 0xFFE3DCCBu},
    {"paper", 0xFFF1F1EFu, 0xFFFFFFFFu},
    {"success", 0xFF75C284u, 0xFF2F8A55u},
    {"successSoft", 0xFF8FBF9Au, 0xFF4CAF6Eu},
    {"warning", 0xFFE6A44Cu, 0xFFB5701Eu},
    {"pending", 0xFFDDA45Eu, 0xFFB5701Eu},
    {"warningBg", 0xFF2A2114u, 0xFFFBF1E5u},
    {"danger", 0xFFE8695Au, 0xFFB23A28u},
    {"dangerText", 0xFFEE8375u, 0xFFB23A28u},
    {"dangerBg", 0xFF2C1917u, 0xFFFBE7E2u},
    {"secretIcon", 0xFFE0CE9Au, 0xFF8A6A1Bu},
    {"secretText", 0xFFF0DC94u, 0xFF7A5E14u},
    {"secretBg", 0xFF2A2622u, 0xFFF5EDD6u},
    {"secretBorder", 0x59E0CE9Au, 0xFFE7D9ACu},
    {"imageWell", 0xFF1D1D1Bu, 0xFFF1F1EFu},
    {"imageWellIcon", 0xFF2E2E2Au, 0xFFEAEAE7u},
};
// clang-format on

TEST(TesraColors, EveryTokenHasItsValueInBothSets) {
    const auto& tokens = colorTokens();
    ASSERT_EQ(tokens.size(), int(std::size(kExpected)));
    for (int i = 0; i < tokens.size(); ++i) {
        const auto& want = kExpected[i];
        SCOPED_TRACE(want.token);
        EXPECT_EQ(tokens[i].name, QLatin1String(want.token)) << "tokens keep their declared order";
        EXPECT_EQ((TesraColors::dark().*tokens[i].member).rgba(), want.dark);
        EXPECT_EQ((TesraColors::light().*tokens[i].member).rgba(), want.light);
    }
}

TEST(TesraColors, SetsAreDistinctObjectsMarkedByIsDark) {
    EXPECT_TRUE(TesraColors::dark().isDark);
    EXPECT_FALSE(TesraColors::light().isDark);
    EXPECT_EQ(&TesraColors::dark(), &TesraColors::dark());
    EXPECT_NE(&TesraColors::dark(), &TesraColors::light());
    QSet<QString> names;
    for (const auto& t : colorTokens())
        names.insert(t.name);
    EXPECT_EQ(names.size(), 53);
}

} // namespace
} // namespace tesra::theme
