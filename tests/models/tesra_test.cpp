/*
 * Follows one item from its JSON form to what is shown of it: reading and writing, copies with
 * changed fields, titles, tags, links, rich text, file and size. Reading is strict about the core
 * fields and lenient about some companions, and the tests keep these two groups apart. The tag
 * "secret" cuts across the rest: it replaces the title, is left out of the tag list, and withholds
 * the link, the rich text and the file. Most tests build a small item and vary it with copyWith.
 */
#include "models/tesra.h"

#include "models/display_text.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::models;

namespace {

json::Object parseObject(const char* text) { return json::parse(QString::fromUtf8(text)).toObject(); }

// The title is set but empty, which must stay different from an unset one. The preview and user
// tags are left out on purpose of the tests that look for missing and empty values. C++ wants
// designated initialisers in the order of the members, so reordering Tesra's members breaks this
// list.
Tesra fullItem() {
    return Tesra{
        .uid = QStringLiteral("u1"),
        .createdAt = 100,
        .updatedAt = 200,
        .kind = Kind::photo,
        .source = Source::voice,
        .promoted = true,
        .byteSize = 42,
        .device = QStringLiteral("Laptop"),
        .mime = QStringLiteral("image/png"),
        .filename = QStringLiteral("a.png"),
        .blobKey = QStringLiteral("b1"),
        .tags = {QStringLiteral("photo")},
        .title = QString(),
        .content = QStringLiteral("x"),
        .attachments = {Attachment{.id = QStringLiteral("a1"), .name = QStringLiteral("f.txt"), .size = 3}},
        .rich = RichBody::create(7, QStringLiteral("<b>x</b>"), std::nullopt),
        .voice = json::Object{{QStringLiteral("mode"), QStringLiteral("voice_note")}},
    };
}

} // namespace

// Comparing the raw text pins the order of the keys too. The empty title is written as "", the
// empty user tags as [], and the unset preview has no key at all.
TEST(TesraJson, WritesEveryKeyInOrderAndOmitsOnlyUnsetOnes) {
    EXPECT_EQ(json::write(fullItem().toJson()),
              QStringLiteral(R"({"uid":"u1","created_at":100,"updated_at":200,"kind":"photo","source":"voice",)"
                             R"("promoted":true,"byte_size":42,"device":"Laptop","mime":"image/png",)"
                             R"("filename":"a.png","blob_key":"b1","tags":["photo"],"user_tags":[],"title":"",)"
                             R"("content":"x","attachments":[{"id":"a1","name":"f.txt","size":3}],)"
                             R"("rich":{"h":7,"html":"<b>x</b>"},"voice":{"mode":"voice_note"}})"));
}

TEST(TesraJson, MinimalItemStillWritesTagListsButNoOptionalKeys) {
    const Tesra item{.uid = QStringLiteral("u"), .createdAt = 1, .updatedAt = 1};
    EXPECT_EQ(json::write(item.toJson()),
              QStringLiteral(R"({"uid":"u","created_at":1,"updated_at":1,"kind":"string","source":"clipboard",)"
                             R"("promoted":false,"byte_size":0,"tags":[],"user_tags":[]})"));
}

// Going through text, not only through the object, also tests the number and string forms. The
// empty title must come back as empty, not as unset, or the items differ.
TEST(TesraJson, RoundTripsThroughText) {
    const Tesra item = fullItem();
    EXPECT_EQ(Tesra::fromJson(json::parse(json::write(item.toJson())).toObject()), item);
}

// Only uid and created_at are given a value. The fraction is cut, 5.9 to 5, and a missing
// updated_at takes over that 5. A null title counts as a missing one.
TEST(TesraJson, ReaderDefaults) {
    const Tesra item = Tesra::fromJson(parseObject(R"({"uid":"u","created_at":5.9,"title":null})"));
    EXPECT_EQ(item.createdAt, 5);
    EXPECT_EQ(item.updatedAt, 5);
    EXPECT_EQ(item.kind, Kind::string);
    EXPECT_EQ(item.source, Source::clipboard);
    EXPECT_FALSE(item.promoted);
    EXPECT_EQ(item.byteSize, 0);
    EXPECT_TRUE(item.tags.isEmpty());
    EXPECT_TRUE(item.userTags.isEmpty());
    EXPECT_EQ(item.title, std::nullopt);
    EXPECT_EQ(item.device, std::nullopt);
    EXPECT_TRUE(item.attachments.isEmpty());
    EXPECT_EQ(item.rich, std::nullopt);
    EXPECT_EQ(item.voice, std::nullopt);
}

// Fractions are cut towards zero, so -1.5 gives -1 and not -2. An unknown kind becomes other and
// an unknown source api, while a missing source takes the second argument, or clipboard without
// one. A source named in the JSON wins over that argument.
TEST(TesraJson, UnknownNamesAndNegativeFractions) {
    const Tesra item =
        Tesra::fromJson(parseObject(R"({"uid":"u","created_at":-1.5,"kind":"video","source":"telepathy"})"));
    EXPECT_EQ(item.createdAt, -1);
    EXPECT_EQ(item.kind, Kind::other);
    EXPECT_EQ(item.source, Source::api);
    EXPECT_EQ(Tesra::fromJson(parseObject(R"({"uid":"u","created_at":1})"), Source::api).source, Source::api);
    EXPECT_EQ(Tesra::fromJson(parseObject(R"({"uid":"u","created_at":1,"source":"share"})"), Source::api).source,
              Source::share);
}

// Rich text and voice data that cannot be read are dropped and the item stays. Voice may also come
// as text that holds JSON. Attachments given as an object instead of a list read as none.
TEST(TesraJson, LenientCompanionsNeverFailTheItem) {
    const Tesra item = Tesra::fromJson(parseObject(
        R"({"uid":"u","created_at":1,"rich":"not json","voice":"{\"mode\":\"voice_note\"}","attachments":{"a":1}})"));
    EXPECT_EQ(item.rich, std::nullopt);
    EXPECT_TRUE(item.isVoiceNote());
    EXPECT_TRUE(item.attachments.isEmpty());
    EXPECT_EQ(Tesra::fromJson(parseObject(R"({"uid":"u","created_at":1,"voice":5})")).voice, std::nullopt);
}

// A missing optional key gets its default, but a key that is present with the wrong type throws.
// The uid must be there and not be empty, created_at must fit its integer, which 1e300 does not,
// and one wrong element fails a whole list: ["a",1] is not read as ["a"].
TEST(TesraJson, WrongTypesAreErrorsTheCallerSees) {
    const char* cases[] = {
        R"({"created_at":1})",
        R"({"uid":5,"created_at":1})",
        R"({"uid":"","created_at":1})",
        R"({"uid":"u"})",
        R"({"uid":"u","created_at":"1"})",
        R"({"uid":"u","created_at":1e300})",
        R"({"uid":"u","created_at":1,"updated_at":"2"})",
        R"({"uid":"u","created_at":1,"kind":3})",
        R"({"uid":"u","created_at":1,"promoted":"yes"})",
        R"({"uid":"u","created_at":1,"byte_size":true})",
        R"({"uid":"u","created_at":1,"title":5})",
        R"({"uid":"u","created_at":1,"tags":"a"})",
        R"({"uid":"u","created_at":1,"user_tags":["a",1]})",
        R"({"uid":"u","created_at":1,"attachments":[{"id":5}]})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)Tesra::fromJson(parseObject(text)), json::TypeError);
    }
    // The item's own JSON is valid here. Attachments given as text are parsed as JSON in turn, and
    // "nope" fails in that second parse, hence the other exception type.
    EXPECT_THROW((void)Tesra::fromJson(parseObject(R"({"uid":"u","created_at":1,"attachments":"nope"})")),
                 json::ParseError);
}

TEST(TesraCopyWith, ReplacesGivenFieldsOnly) {
    const Tesra item = fullItem();
    const Tesra changed = item.copyWith({.tags = QStringList{QStringLiteral("t")}, .updatedAt = 300});
    EXPECT_EQ(changed.tags, QStringList{QStringLiteral("t")});
    EXPECT_EQ(changed.updatedAt, 300);
    // Putting the two fields back must give an equal item, which shows that copyWith touched
    // nothing else.
    EXPECT_EQ(changed.copyWith({.tags = item.tags, .updatedAt = item.updatedAt}), item);

    // An empty optional means "leave this field alone", so it cannot unset anything. That is what
    // the clear flags are for, and clearBlobKey wins even when a new key is given with it.
    EXPECT_EQ(item.copyWith({.title = std::nullopt}).title, item.title);
    EXPECT_EQ(item.copyWith({.blobKey = QStringLiteral("new"), .clearBlobKey = true}).blobKey, std::nullopt);
    EXPECT_EQ(item.copyWith({.blobKey = QStringLiteral("new")}).blobKey, QStringLiteral("new"));
    EXPECT_EQ(item.copyWith({.clearRich = true}).rich, std::nullopt);
    // The item is promoted, so false must be told apart from "not given".
    EXPECT_EQ(item.copyWith({.promoted = false}).promoted, false);
}

// Leading bullets, dashes, ">" and quotes go, however many there are, and white space shrinks to
// single spaces. Numbering such as "1)" stays. A single letter before other words is dropped, as
// in "b more words", except "a" and "I", which are words themselves; "b)" and a lone "x" stay. If
// nothing would be left, as with " --- ", the trimmed text is kept.
TEST(TesraDisplay, CleanDisplayText) {
    const std::pair<const char*, const char*> cases[] = {
        {"- \u2022 1) list item", "1) list item"},
        {"b more words", "more words"},
        {"a word here", "a word here"},
        {"I think so", "I think so"},
        {"b) item", "b) item"},
        {"x", "x"},
        {"Z \t spaced\n out", "spaced out"},
        {"  \u00BB> \"quoted\"   text ", "quoted\" text"},
        {" --- ", "---"},
    };
    for (const auto& [input, want] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(cleanDisplayText(QString::fromUtf8(input)), QString::fromUtf8(want));
    }
}

// White space alone counts as nothing: a blank title passes on to the preview and a blank preview
// to the content. The preview is also cleaned, so "- preview" loses its dash. With no text at all
// the file name is used, and without one a fixed text.
TEST(TesraDisplay, DisplayTitleFallsBackInOrder) {
    const Tesra base{.uid = QStringLiteral("u")};
    EXPECT_EQ(base.copyWith({.content = QStringLiteral("c"), .title = QStringLiteral("  T  ")}).displayTitle(),
              QStringLiteral("T"));
    EXPECT_EQ(base.copyWith({.content = QStringLiteral("content"),
                             .preview = QStringLiteral("- preview"),
                             .title = QStringLiteral(" ")})
                  .displayTitle(),
              QStringLiteral("preview"));
    EXPECT_EQ(base.copyWith({.content = QStringLiteral("content"), .preview = QStringLiteral("  ")}).displayTitle(),
              QStringLiteral("content"));
    Tesra file = base;
    file.filename = QStringLiteral("scan.pdf");
    EXPECT_EQ(file.displayTitle(), QStringLiteral("scan.pdf"));
    EXPECT_EQ(base.displayTitle(), QStringLiteral("(untitled)"));
}

// Content and preview both hold the secret text, so falling back to either would show it. A blank
// title counts as none here too. For an item that is not secret, safeTitle and displayTitle agree.
TEST(TesraDisplay, ASecretIsNamedOnlyByItsTitle) {
    const Tesra secret{.uid = QStringLiteral("s"),
                       .tags = {QStringLiteral("secret")},
                       .content = QStringLiteral("sk_live_123"),
                       .preview = QStringLiteral("sk_live_123")};
    EXPECT_EQ(secret.safeTitle(), QStringLiteral("Secret")) << "never the text of an untitled secret";
    EXPECT_EQ(secret.copyWith({.title = QStringLiteral("   ")}).safeTitle(), QStringLiteral("Secret"));
    EXPECT_EQ(secret.copyWith({.title = QStringLiteral(" Stripe key ")}).safeTitle(), QStringLiteral("Stripe key"));
    const Tesra plain{.uid = QStringLiteral("p"), .content = QStringLiteral("hello")};
    EXPECT_EQ(plain.safeTitle(), plain.displayTitle());
}

// User tags come first, and duplicates are found without regard to case, the first spelling
// winning: "work" gives way to "Work". Of the automatic tags, chrome, photo and slack move behind
// the others but keep their own order, so "invoice" passes "chrome".
TEST(TesraTags, AllTagsOrdersDeduplicatesAndHidesSecret) {
    Tesra item{.uid = QStringLiteral("u")};
    item.userTags = {QStringLiteral("Work")};
    item.tags = {QStringLiteral("work"), QStringLiteral("secret"), QStringLiteral("chrome"), QStringLiteral("invoice")};
    EXPECT_EQ(item.allTags(),
              (QStringList{QStringLiteral("Work"), QStringLiteral("invoice"), QStringLiteral("chrome")}));

    item.userTags = {};
    item.tags = {QStringLiteral("photo"), QStringLiteral("receipt"), QStringLiteral("slack"),
                 QStringLiteral("Receipt")};
    EXPECT_EQ(item.allTags(),
              (QStringList{QStringLiteral("receipt"), QStringLiteral("photo"), QStringLiteral("slack")}));
}

// The voice tag is not stored but derived: a voice source without voice data gives "dictation",
// the mode "voice_note" gives "voice-note". If the user already typed that tag, it appears once,
// in the user's spelling.
TEST(TesraTags, VoiceItemsShowTheirVoiceTag) {
    const Tesra dictation{.uid = QStringLiteral("u"), .source = Source::voice};
    EXPECT_EQ(dictation.allTags(), QStringList{QStringLiteral("dictation")});

    Tesra note{.uid = QStringLiteral("u")};
    note.voice = json::Object{{QStringLiteral("mode"), QStringLiteral("voice_note")}};
    note.userTags = {QStringLiteral("Voice-Note")};
    EXPECT_EQ(note.allTags(), QStringList{QStringLiteral("Voice-Note")});
    EXPECT_TRUE(note.isUserTag(QStringLiteral("voice-NOTE")));
    EXPECT_FALSE(note.isUserTag(QStringLiteral("dictation")));
}

TEST(TesraLinks, FirstUrl) {
    struct Case {
        const char* name;
        std::optional<QString> content;
        std::optional<QString> preview;
        QStringList tags;
        std::optional<QString> want;
    };
    const QString url = QStringLiteral("url");
    const Case cases[] = {
        {"trailing punctuation",
         QStringLiteral("see (https://example.com/a?b=1). ok"),
         {},
         {},
         QStringLiteral("https://example.com/a?b=1")},
        {"secret", QStringLiteral("https://example.com"), {}, {QStringLiteral("secret")}, std::nullopt},
        {"bare domain tagged url",
         QStringLiteral("  www.example.co.uk/path?q  "),
         {},
         {url},
         QStringLiteral("https://www.example.co.uk/path?q")},
        {"bare domain untagged", QStringLiteral("example.com/path"), {}, {}, std::nullopt},
        {"not a domain", QStringLiteral("example"), {}, {url}, std::nullopt},
        {"preview when no content", std::nullopt, QStringLiteral("HTTP://X.Y/z?!"), {}, QStringLiteral("HTTP://X.Y/z")},
        {"empty content wins over preview", QString(), QStringLiteral("https://x.y"), {}, std::nullopt},
        {"stops at quote", QStringLiteral("<a href=\"https://x.y/p\">"), {}, {}, QStringLiteral("https://x.y/p")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tesra item{.uid = QStringLiteral("u"), .tags = c.tags};
        item.content = c.content;
        item.preview = c.preview;
        EXPECT_EQ(item.firstUrl(), c.want);
        // hasLink must agree with firstUrl in each case, so a link that is announced can also be
        // opened.
        EXPECT_EQ(item.hasLink(), c.want.has_value());
    }
}

// The fingerprint was taken from "hello" at capture. One added character no longer matches it, and
// the old formatting must not be offered for the new text. The secret tag withholds the rich text
// even though the content still matches.
TEST(TesraRich, RichIfCurrentFollowsContentAndSecrecy) {
    Tesra item{.uid = QStringLiteral("u"), .content = QStringLiteral("hello")};
    item.rich = RichBody::capture(QStringLiteral("<b>hello</b>"), QStringLiteral("hello"), std::nullopt);
    EXPECT_EQ(item.richIfCurrent(), item.rich);
    EXPECT_EQ(item.copyWith({.content = QStringLiteral("hello!")}).richIfCurrent(), std::nullopt);
    EXPECT_EQ(item.copyWith({.tags = QStringList{QStringLiteral("secret")}}).richIfCurrent(), std::nullopt);
}

TEST(TesraFlags, HasFileNeedsABlobOfAPhotoOrFileThatIsNotSecret) {
    const Tesra photo{.uid = QStringLiteral("u"), .kind = Kind::photo, .blobKey = QStringLiteral("b")};
    EXPECT_TRUE(photo.hasFile());
    EXPECT_FALSE(photo.copyWith({.clearBlobKey = true}).hasFile());
    EXPECT_FALSE(photo.copyWith({.tags = QStringList{QStringLiteral("secret")}}).hasFile());
    // Unlike the duplicate check in allTags, this one heeds case: only the lower-case "secret"
    // makes an item secret.
    EXPECT_FALSE(photo.copyWith({.tags = QStringList{QStringLiteral("Secret")}}).isSecret());
    const Tesra text{.uid = QStringLiteral("u"), .kind = Kind::string, .blobKey = QStringLiteral("b")};
    EXPECT_FALSE(text.hasFile());
}

// Sizes are UTF-8 bytes: "é" takes 2 and the emoji 4, which makes 6. Rich text and voice data add
// the length of their JSON, here 12 bytes for the voice object.
TEST(TesraSize, TextByteSizeCountsUtf8RichAndVoice) {
    const auto rich = RichBody::create(1, QStringLiteral("<i>é</i>"), std::nullopt);
    const json::Object voice{{QStringLiteral("mode"), QStringLiteral("x")}};
    EXPECT_EQ(textByteSize(QStringLiteral("é😀")), 6);
    EXPECT_EQ(textByteSize(QStringLiteral("é"), rich, voice),
              2 + rich->encodedLength() + QByteArrayLiteral(R"({"mode":"x"})").size());
}

// Text is parsed first, and the result must be an object. Broken JSON gives none instead of an
// exception, which lets the item reader drop bad voice data without failing.
TEST(TesraVoice, VoiceFromAcceptsTextOrObjectOnly) {
    EXPECT_EQ(voiceFrom(json::Value(QStringLiteral(R"({"a":1})"))), (json::Object{{QStringLiteral("a"), 1}}));
    EXPECT_EQ(voiceFrom(json::Value(QStringLiteral("[1]"))), std::nullopt);
    EXPECT_EQ(voiceFrom(json::Value(QStringLiteral("{bad"))), std::nullopt);
    EXPECT_EQ(voiceFrom(json::Value(json::Array{})), std::nullopt);
    EXPECT_EQ(voiceFrom(json::Value()), std::nullopt);
}
