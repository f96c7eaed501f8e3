#pragma once

#include "widgets/glyph.h"

#include <QStringList>
#include <QStringView>

#include <array>

namespace tesra::ui {

// One chip of the collection strip: it stands for the tag filter of its tag.
struct Collection {
    QStringView label;
    QStringView tag;
    widgets::Glyph icon;
};

// The collections in the order the strip shows them.
inline constexpr std::array<Collection, 36> kCollections{{
    {u"Links", u"url", 0xE102},          {u"Code", u"code", 0xE093},
    {u"Secrets", u"secret", 0xE4A3},     {u"Emails", u"email", 0xE10F},
    {u"JSON", u"json", 0xE36A},          {u"Markdown", u"markdown", 0xE0EF},
    {u"Colors", u"color", 0xE1DD},       {u"Paths", u"path", 0xE33C},
    {u"Documents", u"document", 0xE0CC}, {u"Screenshots", u"screenshot", 0xE11D},
    {u"Receipts", u"receipt", 0xE3D3},   {u"Chats", u"chat", 0xE117},
    {u"To-dos", u"todo", 0xE1D0},        {u"Notes", u"note", 0xE595},
    {u"Snippets", u"snippet", 0xE45F},   {u"Photos", u"photo", 0xE0F6},
    {u"QR codes", u"qrcode", 0xE1DF},    {u"Charts", u"chart", 0xE2A3},
    {u"Diagrams", u"diagram", 0xE425},   {u"Addresses", u"address", 0xE111},
    {u"OTP codes", u"otp", 0xE1FF},      {u"Tracking", u"tracking", 0xE194},
    {u"Numbers", u"number", 0xE1F2},     {u"Prices", u"currency", 0xE052},
    {u"Times", u"time", 0xE087},         {u"Durations", u"duration", 0xE1E0},
    {u"Mentions", u"handle", 0xE04E},    {u"Hashtags", u"hashtag", 0xE0EF},
    {u"Papers", u"paper", 0xE348},       {u"Books", u"book", 0xE05E},
    {u"Coordinates", u"geo", 0xE110},    {u"Tables", u"table", 0xE17D},
    {u"Tickets", u"ticket", 0xE20F},     {u"Bank", u"bank", 0xE23A},
    {u"Coupons", u"coupon", 0xE17F},     {u"Config", u"env", 0xE154},
}};

// Their tags in table order: what the strip asks the repository to count.
[[nodiscard]] inline QStringList collectionTags() {
    QStringList tags;
    for (const Collection& c : kCollections)
        tags.append(c.tag.toString());
    return tags;
}

} // namespace tesra::ui
