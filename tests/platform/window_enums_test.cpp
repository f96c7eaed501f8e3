/*
 * Checks the small enums behind the popup window: their sizes, captions and names, how a name is
 * read back into a value, and which way of opening the window gets the mini picker.
 */
#include "platform/window/appearance.h"
#include "platform/window/popup_size.h"
#include "platform/window/summon.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesra::platform {
namespace {

TEST(PopupSize, NamesCaptionsAndSizes) {
    EXPECT_EQ(windowSize(PopupSize::mini), QSize(380, 420));
    EXPECT_EQ(windowSize(PopupSize::small), QSize(440, 540));
    EXPECT_EQ(windowSize(PopupSize::standard), QSize(520, 680));
    EXPECT_EQ(caption(PopupSize::standard), QStringLiteral("Standard"));
    // Each size must survive the trip to its name and back. A name the lookup missed would read as
    // small, so the loop catches it for the other sizes.
    for (PopupSize size : kPopupSizes)
        EXPECT_EQ(popupSizeByName(name(size)), size);
    EXPECT_EQ(toString(PopupSize::small), QStringLiteral("PopupSize.small"));
}

TEST(WindowEnums, UnknownNamesReadAsTheDefault) {
    // The lookup is exact: "Standard" is a caption and not a name, "Dark" differs from "dark" by
    // its capital, and the space in " mini" is not trimmed. Absent and empty texts take the
    // default too.
    const std::vector<std::optional<QString>> unknown = {std::nullopt, QString(), QStringLiteral("Standard"),
                                                         QStringLiteral("Dark"), QStringLiteral(" mini")};
    for (const auto& text : unknown) {
        SCOPED_TRACE(text.value_or(QStringLiteral("<null>")).toStdString());
        EXPECT_EQ(popupSizeByName(text), PopupSize::small);
        EXPECT_EQ(appearanceByName(text), Appearance::light);
    }
    EXPECT_EQ(appearanceByName(QStringLiteral("system")), Appearance::system);
    EXPECT_EQ(appearanceByName(QStringLiteral("dark")), Appearance::dark);
    EXPECT_EQ(toString(Appearance::dark), QStringLiteral("Appearance.dark"));
}

TEST(Summon, OnlyTheMiniHotkeyOpensTheMiniPicker) {
    // The list is written by hand, so a new Summon value has to be added here to be covered.
    // miniForSummon must be true for miniHotkey and false for the other six.
    for (Summon summon : {Summon::historyHotkey, Summon::miniHotkey, Summon::tray, Summon::launch, Summon::notification,
                          Summon::deepLink, Summon::annotate}) {
        SCOPED_TRACE(toString(summon).toStdString());
        EXPECT_EQ(miniForSummon(summon), summon == Summon::miniHotkey);
    }
    EXPECT_EQ(toString(Summon::tray), QStringLiteral("Summon.tray"));
}

} // namespace
} // namespace tesra::platform
