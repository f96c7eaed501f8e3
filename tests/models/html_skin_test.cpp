#include "models/html_skin.h"

#include <gtest/gtest.h>

using namespace tesra::models;

TEST(StripHtmlSkin, RemovesColoursAndFontsKeepsTheRest) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(<p style="color: red; font-family: Arial">x</p>)", "<p>x</p>"},
        {R"(<p class="a" style="font-weight: bold; color: red; margin: 0">x</p>)",
         R"(<p class="a" style="font-weight: bold; margin: 0">x</p>)"},
        {R"(<span STYLE='Background-Color: #000;text-decoration:underline'>x</span>)",
         R"(<span style='text-decoration:underline'>x</span>)"},
        {R"(<td bgcolor="#fff" width=3>x</td>)", R"(<td width=3>x</td>)"},
        {R"(<font color=red face='A' TEXT='b'>x</font>)", R"(<font face='A'>x</font>)"},
        {R"(<body link="#00f" vlink="#551a8b" alink=red background=bg.png>)", "<body>"},
        {R"(<a href="https://x.y/?color=red" style="outline: 1px">link</a>)",
         R"(<a href="https://x.y/?color=red">link</a>)"},
        {R"(<img src="a.png" style="width: 10px; box-shadow: 0 0 1px #000">)",
         R"(<img src="a.png" style="width: 10px">)"},
        {R"(<b>bold</b></p>)", R"(<b>bold</b></p>)"},
        {R"(<div data-style="color: red" data-color="x">x</div>)",
         R"(<div data-style="color: red" data-color="x">x</div>)"},
        {R"(<style type="text/css">p { color: red; margin: 0 } a{font-size:2px}</style><p>x</p>)",
         R"(<style type="text/css">p {margin: 0} a{}</style><p>x</p>)"},
        {R"(<STYLE>@media print { p { color: red; padding: 1px } }</STYLE >)",
         R"(<STYLE>@media print { p {padding: 1px} }</STYLE >)"},
        {"plain text, no tags", "plain text, no tags"},
    };
    for (const auto& [html, want] : cases) {
        SCOPED_TRACE(html);
        EXPECT_EQ(stripHtmlSkin(QString::fromUtf8(html)), QString::fromUtf8(want));
    }
}

TEST(StripHtmlSkin, KeptDeclarations) {
    const std::pair<const char*, const char*> cases[] = {
        {"color: red;;margin:0; :x; junk ; Font-Size: 3px", "margin:0"},
        {"border-top-color: red; -webkit-text-stroke: 1px; -webkit-text-stroke-width: 2px; font-weight: 700",
         "font-weight: 700"},
        {"  padding : 2px ; text-align:center;", "padding : 2px; text-align:center"},
        {"", ""},
    };
    for (const auto& [css, want] : cases) {
        SCOPED_TRACE(css);
        EXPECT_EQ(keptDeclarations(QString::fromUtf8(css)), QString::fromUtf8(want));
    }
}
