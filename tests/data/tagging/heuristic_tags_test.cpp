#include "data/tagging/heuristic_tags.h"

#include <gtest/gtest.h>

#include <QSet>

#include <thread>
#include <vector>

namespace tesra::tagging {
namespace {

struct TagCase {
    const char* label;
    QString text;
    QStringList want;
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.label; }

QString repeated(QStringView piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// gtest names allow letters, digits and underscores only.
std::string testName(const char* label) {
    std::string name;
    for (const char* c = label; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

class DetectTags : public testing::TestWithParam<TagCase> {};

TEST_P(DetectTags, GivesTheOrderedTags) {
    EXPECT_EQ(detectTags(GetParam().text), GetParam().want) << GetParam().text.toStdString();
}

const QString kJwt = QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJ1c2VyIn0."
                                    "dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U");

INSTANTIATE_TEST_SUITE_P(
    Values, DetectTags,
    testing::Values(
        TagCase{"empty", u""_qs, {}}, TagCase{"blank", u"  \n\t \u00a0"_qs, {}},
        // Web addresses, wrapped or followed by a full stop, are never paths.
        TagCase{"url", u"https://example.com/docs/a.txt"_qs, {u"url"_qs}},
        TagCase{"url in quotes", u"\"https://example.com/docs\""_qs, {u"url"_qs}},
        TagCase{"url in angle brackets", u"<https://example.com/docs>"_qs, {u"url"_qs}},
        TagCase{"url in parentheses", u"(https://example.com/docs)"_qs, {u"url"_qs}},
        TagCase{"url with full stop", u"https://example.com/docs."_qs, {u"url"_qs}},
        TagCase{"url behind zero-width space", u"\u200bhttps://example.com\u200b"_qs, {u"url"_qs}},
        TagCase{"bare domain", u"example.com"_qs, {u"url"_qs}}, TagCase{"app name is no domain", u"notes.app"_qs, {}},
        TagCase{"email", u"someone@example.com"_qs, {u"email"_qs}},
        // Dates and versions.
        TagCase{"iso date", u"2024-03-15"_qs, {u"date"_qs}}, TagCase{"version", u"v1.2.3-beta"_qs, {u"version"_qs}},
        // Addresses and identifiers guard "number".
        TagCase{"ipv4", u"192.168.1.20"_qs, {u"ip"_qs}},
        TagCase{"uuid", u"550e8400-e29b-41d4-a716-446655440000"_qs, {u"uuid"_qs}},
        TagCase{"mac", u"00:1A:2B:3C:4D:5E"_qs, {u"mac"_qs}},
        TagCase{"md5", u"d41d8cd98f00b204e9800998ecf8427e"_qs, {u"hash"_qs}},
        TagCase{"unix path", u"/usr/local/bin/node"_qs, {u"path"_qs}},
        TagCase{"windows path", u"C:\\Users\\me\\file.txt"_qs, {u"path"_qs}},
        TagCase{"relative path", u"src/main.cpp"_qs, {u"path"_qs}},
        TagCase{"coordinates", u"48.8584, 2.2945"_qs, {u"geo"_qs}},
        TagCase{"degrees minutes seconds", u"48°51′29″N 2°17′40″E"_qs, {u"measurement"_qs, u"geo"_qs}},
        TagCase{"plus code", u"8FVC9G8F+6X"_qs, {u"location"_qs, u"geo"_qs}},
        // Colours and colour words.
        TagCase{"hex colour is no hashtag", u"#fff"_qs, {u"color"_qs}},
        TagCase{"hashtag", u"#sunset"_qs, {u"hashtag"_qs}}, TagCase{"css colour", u"Crimson"_qs, {u"color"_qs}},
        TagCase{"ambiguous colour word alone", u"orange"_qs, {}},
        TagCase{"colour word after a colour keyword", u"background: salmon"_qs, {u"color"_qs}},
        TagCase{"colour word before a colour keyword", u"navy theme"_qs, {u"color"_qs}},
        TagCase{"no colour word", u"background: blurry"_qs, {}},
        // Cards and numbers.
        TagCase{"luhn-valid card", u"4111 1111 1111 1111"_qs, {u"card"_qs, u"number"_qs}},
        TagCase{"luhn-invalid card", u"4111 1111 1111 1112"_qs, {u"number"_qs}},
        TagCase{"phone with brackets", u"(555) 123-4567"_qs, {u"phone"_qs, u"number"_qs}},
        TagCase{"phone with spaces", u"555 123 4567"_qs, {u"phone"_qs, u"number"_qs}},
        TagCase{"twelve bare digits", u"123456789012"_qs, {u"number"_qs}},
        TagCase{"fourteen digits with separators", u"+12 555 123 4567 89"_qs, {u"number"_qs}},
        TagCase{"five digits", u"12345"_qs, {}},
        // Ports.
        TagCase{"localhost port", u"localhost:8080"_qs, {u"port"_qs}},
        TagCase{"ip and port", u"192.168.1.20:8080"_qs, {u"port"_qs}}, TagCase{"file and line", u"main.rs:12"_qs, {}},
        TagCase{"port above 65535", u"localhost:70000"_qs, {}},
        // Environment variables.
        TagCase{"env", u"API_KEY=abc123"_qs, {u"env"_qs}}, TagCase{"excluded env word", u"FIXME=later"_qs, {}},
        TagCase{"export line", u"export DATABASE_URL=postgres\nDEBUG=1"_qs, {u"env"_qs}},
        // Tickets.
        TagCase{"ticket", u"ABC-123"_qs, {u"ticket"_qs}}, TagCase{"standard is no ticket", u"ISO-8601"_qs, {}},
        TagCase{"excluded prefix then ticket", u"UTF-16 fixed in PROJ-42"_qs, {u"ticket"_qs}},
        // Routing numbers need their keyword.
        TagCase{"routing number", u"Routing number 011000015"_qs, {u"routing"_qs, u"bank"_qs}},
        TagCase{"aba digits without keyword", u"011000015"_qs, {u"phone"_qs, u"number"_qs}},
        TagCase{"bad aba with keyword", u"routing 011000016"_qs, {u"number"_qs}},
        // Secrets.
        TagCase{"ssn", u"123-45-6789"_qs, {u"ssn"_qs, u"secret"_qs}},
        TagCase{"ssn area 000", u"000-12-3456"_qs, {u"phone"_qs, u"number"_qs}},
        TagCase{"ssn area 666", u"666-12-3456"_qs, {u"phone"_qs, u"number"_qs}},
        TagCase{"ssn area 9xx", u"912-34-5678"_qs, {u"phone"_qs, u"number"_qs}},
        TagCase{"aws key", u"AKIAIOSFODNN7EXAMPLE"_qs, {u"secret"_qs}},
        TagCase{"stripe key", u"sk_live_4eC39HqLyjWDarjtT1zdp7dc"_qs, {u"secret"_qs}},
        TagCase{"github token", u"token ghp_aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE3fG5"_qs, {u"secret"_qs}},
        TagCase{
            "github token in config", u"auth:\n  token: ghp_aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE3fG5"_qs, {u"secret"_qs}},
        TagCase{"slack token", u"xoxb-1234-abcdefghij"_qs, {u"secret"_qs}},
        TagCase{"google key", u"AIzaSyA1b2C3d4E5f6G7h8I9j0KlMnOpQrStUvW"_qs, {u"secret"_qs}},
        TagCase{"gitlab token", u"glpat-aBcDeFgHiJkLmNoPqRsT"_qs, {u"secret"_qs}},
        TagCase{"github fine-grained token", u"github_pat_aBcDeFgHiJk_aBcDeFgHiJkLmNoPqRsTuVwXyZ"_qs, {u"secret"_qs}},
        TagCase{"npm token", u"npm_aBcDeFgHiJkLmNoPqRsTuVwXyZaBcDeFgHiJ"_qs, {u"secret"_qs}},
        TagCase{"openai project key", u"sk-proj-aBcDeFgHiJkLmNoPqRsTuVwXyZaBcDeFgHiJkLmN"_qs, {u"secret"_qs}},
        TagCase{"older openai key", u"sk-aBcDeFgHiJkLmNoPqRsTT3BlbkFJaBcDeFgHiJkLmNoPqRsT"_qs, {u"secret"_qs}},
        TagCase{"anthropic key", u"sk-ant-api03-aBcDeFgHiJkLmNoPqRsTuVwXyZ"_qs, {u"secret"_qs}},
        TagCase{"short npm-like word", u"npm_install"_qs, {}},
        TagCase{"pem private key",
                u"-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----"_qs,
                {u"secret"_qs}},
        TagCase{"public key is no secret", u"-----BEGIN PUBLIC KEY-----\nMIIBIjAN\n-----END PUBLIC KEY-----"_qs, {}},
        TagCase{"jwt", kJwt, {u"jwt"_qs, u"secret"_qs}},
        TagCase{"jwt inside lines", u"Here is the token:\n"_qs + kJwt + u"\nthanks"_qs, {u"jwt"_qs, u"secret"_qs}},
        // Banking and vehicles.
        TagCase{"iban", u"DE89 3704 0044 0532 0130 00"_qs, {u"iban"_qs, u"bank"_qs}},
        TagCase{"iban with letters", u"GB82 WEST 1234 5698 7654 32"_qs, {u"iban"_qs, u"bank"_qs}},
        TagCase{"iban with bad check digits", u"DE89 3704 0044 0532 0130 01"_qs, {u"number"_qs}},
        TagCase{"vin", u"1HGCM82633A004352"_qs, {u"vin"_qs, u"vehicle"_qs}},
        TagCase{"vin with bad check digit", u"1HGCM82653A004352"_qs, {u"number"_qs}},
        TagCase{"swift", u"SWIFT: DEUTDEFF"_qs, {u"swift"_qs, u"bank"_qs}},
        TagCase{"uk postcode", u"SW1A 1AA"_qs, {u"postcode"_qs}},
        TagCase{"canadian postcode", u"K1A 0B1"_qs, {u"postcode"_qs}},
        // Structured text.
        TagCase{"json", u"{\"a\": [1, 2]}"_qs, {u"json"_qs}},
        TagCase{"todo list", u"- [ ] buy milk\n- [x] call mom"_qs, {u"todo"_qs}},
        TagCase{"markdown table", u"| a | b |\n|---|---|\n| 1 | 2 |"_qs, {u"table"_qs, u"markdown"_qs}},
        TagCase{"csv", u"name,age,city\nAnn,30,Paris\nBob,25,Rome"_qs, {u"table"_qs, u"csv"_qs}},
        TagCase{"two tab lines", u"a\tb\n1\t2"_qs, {u"table"_qs, u"csv"_qs}},
        TagCase{"calls are no table", u"foo(a, b, c)\nbar(d, e, f)\nbaz(g, h, i)"_qs, {}},
        TagCase{"diff", u"diff --git a/x.txt b/x.txt\n@@ -1,2 +1,2 @@\n-old\n+new"_qs, {u"diff"_qs, u"code"_qs}},
        TagCase{"markdown heading", u"# Title\nSome **bold** text"_qs, {u"markdown"_qs}},
        TagCase{"python", u"import os\nprint(os.getcwd())"_qs, {u"code"_qs}},
        TagCase{"traceback",
                u"Traceback (most recent call last):\n  File \"x.py\", line 1, in <module>\nValueError: bad"_qs,
                {u"error"_qs}},
        TagCase{"shell command", u"$ npm install react"_qs, {u"command"_qs}},
        TagCase{"git command with sha", u"git commit a1b2c3d"_qs, {u"command"_qs, u"commit"_qs}},
        TagCase{"html", u"<div class=\"a\">Hi</div>"_qs, {u"html"_qs}},
        TagCase{"xml", u"<?xml version=\"1.0\"?><note>hi</note>"_qs, {u"xml"_qs, u"html"_qs}},
        TagCase{"sql", u"SELECT id, name FROM users WHERE id = 1"_qs, {u"sql"_qs}},
        TagCase{"sql star", u"select * from t"_qs, {u"sql"_qs}},
        TagCase{"mermaid", u"graph TD\nA-->B"_qs, {u"graph"_qs}},
        TagCase{"hexdump", u"00000000  48 65 6c 6c 6f 20 57 6f  |Hello Wo|"_qs, {u"hexdump"_qs}},
        TagCase{"latex", u"\\frac{a}{b} + \\sqrt{x}"_qs, {u"math"_qs}},
        // Messages.
        TagCase{"otp", u"Your verification code is 482913"_qs, {u"otp"_qs, u"number"_qs}},
        TagCase{"receipt", u"Subtotal: $12.50\nTotal: $13.75"_qs, {u"receipt"_qs}},
        TagCase{"ups tracking", u"1Z999AA10123456784"_qs, {u"tracking"_qs, u"number"_qs}},
        TagCase{"street address", u"350 Fifth Avenue, New York, NY 10118"_qs, {u"address"_qs}},
        TagCase{"coupon", u"Use code SAVE20 at checkout"_qs, {u"coupon"_qs}},
        TagCase{"isbn", u"ISBN 978-0-306-40615-7"_qs, {u"isbn"_qs, u"book"_qs, u"number"_qs}},
        TagCase{"doi", u"doi:10.1000/182"_qs, {u"doi"_qs, u"paper"_qs}},
        TagCase{"arxiv", u"arXiv:2301.00001"_qs, {u"arxiv"_qs, u"paper"_qs}},
        TagCase{"orcid", u"ORCID: 0000-0002-1825-0097"_qs, {u"orcid"_qs, u"number"_qs}},
        TagCase{"ethereum", u"0x52908400098527886E0F7030069857D2E4169EE7"_qs, {u"wallet"_qs, u"crypto"_qs}},
        // Short-text units.
        TagCase{"currency", u"$12.50"_qs, {u"currency"_qs}},
        TagCase{"currency code", u"1,299 EUR"_qs, {u"currency"_qs}}, TagCase{"percent", u"50%"_qs, {u"percent"_qs}},
        TagCase{"duration", u"3 days"_qs, {u"duration"_qs}}, TagCase{"clock time", u"10:30 AM"_qs, {u"time"_qs}},
        TagCase{"measurement with no-break space", u"12\u00a0kg"_qs, {u"measurement"_qs}},
        TagCase{"degrees", u"20°C"_qs, {u"measurement"_qs}}, TagCase{"handle", u"@tesra_app"_qs, {u"handle"_qs}},
        // Short means one line, at most 48 units and at most 7 words.
        TagCase{"48 units", u"$5 "_qs + repeated(u"x", 45), {u"currency"_qs}},
        TagCase{"49 units", u"$5 "_qs + repeated(u"x", 46), {}},
        TagCase{"7 words", u"costs $5 a b c d e"_qs, {u"currency"_qs}},
        TagCase{"8 words", u"costs $5 a b c d e f"_qs, {}}, TagCase{"two lines", u"costs $5\n123456"_qs, {}}),
    [](const testing::TestParamInfo<TagCase>& info) { return testName(info.param.label); });

TEST(DetectTags, EmitsOnlyTheHeuristicVocabulary) {
    EXPECT_EQ(QSet<QStringView>(kHeuristicTagNames.begin(), kHeuristicTagNames.end()).size(), 65);
    for (const QString& text : {u"https://x.io"_qs, u"4111 1111 1111 1111"_qs, u"ISBN 978-0-306-40615-7"_qs, kJwt}) {
        for (const QString& tag : detectTags(text))
            EXPECT_TRUE(isHeuristicTag(tag)) << tag.toStdString();
    }
    EXPECT_FALSE(isHeuristicTag(u"screenshot"));
}

struct TermCase {
    const char* label;
    QString text;
    QStringList want;
};

void PrintTo(const TermCase& c, std::ostream* os) { *os << c.label; }

class InProseSearchTerms : public testing::TestWithParam<TermCase> {};

TEST_P(InProseSearchTerms, GivesTheTerms) {
    EXPECT_EQ(inProseSearchTerms(GetParam().text), GetParam().want) << GetParam().text.toStdString();
}

const QStringList kLink = {u"url"_qs, u"link"_qs, u"website"_qs, u"hyperlink"_qs, u"web"_qs};
const QStringList kBare = {u"url"_qs, u"link"_qs, u"website"_qs, u"web"_qs};
const QStringList kPath = {u"path"_qs, u"file"_qs, u"directory"_qs, u"folder"_qs, u"filepath"_qs};
const QStringList kPhone = {u"phone"_qs, u"telephone"_qs, u"number"_qs, u"contact"_qs};

INSTANTIATE_TEST_SUITE_P(
    Values, InProseSearchTerms,
    testing::Values(
        TermCase{"empty", u""_qs, {}}, TermCase{"plain words", u"just some plain words"_qs, {}},
        TermCase{"unlisted site", u"read https://myblog-unlisted.com/post"_qs, kLink},
        TermCase{"listed site", u"see https://github.com/org/repo"_qs,
                 kLink + QStringList{u"repo"_qs, u"repository"_qs, u"code"_qs, u"opensource"_qs, u"github"_qs}},
        TermCase{"own row beats parent", u"https://gist.github.com/abc"_qs,
                 kLink + QStringList{u"gist"_qs, u"snippet"_qs, u"code"_qs}},
        TermCase{"subdomain inherits", u"https://m.youtube.com/watch?v=x"_qs,
                 kLink + QStringList{u"video"_qs, u"watch"_qs, u"clip"_qs, u"vlog"_qs, u"youtube"_qs}},
        TermCase{"www without scheme", u"www.example.org"_qs, kLink},
        TermCase{"bare domain", u"look at example.com"_qs, kBare},
        TermCase{"domain with path is no relative path", u"example.com/docs/readme.md"_qs, kBare},
        TermCase{"url with file is no relative path", u"see https://example.com/docs/readme.md"_qs, kLink},
        TermCase{"relative path", u"see docs/readme.md"_qs, kPath},
        TermCase{"unix path", u"cd /usr/local/bin"_qs, kPath},
        TermCase{"windows path", u"open C:\\Users\\me"_qs, kPath},
        TermCase{"email", u"write to someone@mailhost.net"_qs,
                 kBare + QStringList{u"email"_qs, u"address"_qs, u"contact"_qs, u"mail"_qs}},
        TermCase{"ip", u"server at 10.0.0.1"_qs, {u"ip"_qs, u"ipaddress"_qs, u"network"_qs, u"host"_qs}},
        TermCase{"uuid", u"id 550e8400-e29b-41d4-a716-446655440000"_qs, {u"uuid"_qs, u"guid"_qs, u"identifier"_qs}},
        TermCase{"mac", u"nic 00:1a:2b:3c:4d:5e"_qs, {u"mac"_qs, u"macaddress"_qs, u"hardware"_qs}},
        TermCase{"second card passes luhn",
                 u"cards 4111 1111 1111 1112 and 4111 1111 1111 1111"_qs,
                 {u"card"_qs, u"creditcard"_qs, u"payment"_qs}},
        TermCase{"card failing luhn", u"card 4111 1111 1111 1112"_qs, {}},
        TermCase{
            "coordinates", u"at 48.8584, 2.2945 today"_qs, {u"geo"_qs, u"coordinates"_qs, u"location"_qs, u"gps"_qs}},
        TermCase{"phone", u"call 555 123-4567"_qs, kPhone},
        TermCase{"phone digits without separators", u"call 5551234567"_qs, {}},
        TermCase{"money", u"it costs $20"_qs, {u"currency"_qs, u"money"_qs, u"price"_qs, u"amount"_qs, u"cost"_qs}},
        TermCase{"percentage", u"up 12%"_qs, {u"percent"_qs, u"percentage"_qs}},
        TermCase{"clock time", u"meet at 10:30"_qs, {u"time"_qs, u"clock"_qs}},
        TermCase{"duration", u"took 3 days"_qs, {u"duration"_qs}},
        TermCase{"measure attached", u"a 5in screen"_qs, {u"measurement"_qs}},
        TermCase{"measure with space", u"a 5 kg bag"_qs, {u"measurement"_qs}},
        TermCase{"number then the word in", u"5 in the box"_qs, {}}),
    [](const testing::TestParamInfo<TermCase>& info) { return testName(info.param.label); });

// A megabyte that a backtracking search would rescan from each of its starts, before a text that must be
// found: the search gives up at its time budget, so nothing after the slow part was found and a capture's
// tags depended on how busy the machine was.
struct SlowNeighbourCase {
    const char* label;
    QString head;
    QString slow; // repeated to a megabyte
    QString found;
    bool inProse; // in-prose terms rather than tags
    QString want;
};

void PrintTo(const SlowNeighbourCase& c, std::ostream* os) { *os << c.label; }

class SlowNeighbour : public testing::TestWithParam<SlowNeighbourCase> {};

TEST_P(SlowNeighbour, HidesNothingAfterIt) {
    const SlowNeighbourCase& c = GetParam();
    QString text = c.head;
    while (text.size() < 1024 * 1024)
        text += c.slow;
    text += c.found;
    const QStringList got = c.inProse ? inProseSearchTerms(text) : detectTags(text);
    EXPECT_TRUE(got.contains(c.want)) << got.join(u", "_qs).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Values, SlowNeighbour,
    testing::Values(
        SlowNeighbourCase{"unclosed links", {}, u"[a]("_qs, u"\n# Notes"_qs, false, u"markdown"_qs},
        SlowNeighbourCase{"token prefixes", {}, u"eyJ-"_qs, u" "_qs + kJwt, false, u"jwt"_qs},
        SlowNeighbourCase{
            "key prefixes", {}, u"sk-"_qs, u" ghp_aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE3fG5"_qs, false, u"secret"_qs},
        SlowNeighbourCase{"long table name", u"x select from "_qs, u"a"_qs, u" select * from t"_qs, false, u"sql"_qs},
        SlowNeighbourCase{"long name before an at sign", {}, u"a"_qs, u"@ mail me@example.org"_qs, true, u"email"_qs},
        SlowNeighbourCase{"long hyphenated word", {}, u"a-"_qs, u"/. and docs/readme.md"_qs, true, u"path"_qs},
        SlowNeighbourCase{"digit list", {}, u"1,"_qs, u"1 x, then 20 USD"_qs, true, u"money"_qs},
        SlowNeighbourCase{"dotted words", {}, u"a."_qs, u" then github.com"_qs, true, u"repository"_qs},
        SlowNeighbourCase{"dotted prefix of a host", {}, u"a."_qs, u" db.example.com:8080"_qs, false, u"port"_qs}),
    [](const testing::TestParamInfo<SlowNeighbourCase>& info) { return testName(info.param.label); });

// The index derivation runs these on background threads while the UI loop tags captures.
TEST(HeuristicTags, GiveTheSameAnswersFromManyThreads) {
    const QStringList texts = {u"https://github.com/a/b"_qs, u"4111 1111 1111 1111"_qs, kJwt,
                               u"name,age,city\nAnn,30,Paris\nBob,25,Rome"_qs, u"call 555 123-4567 at 10:30"_qs};
    QList<QStringList> wantTags;
    QList<QStringList> wantTerms;
    for (const QString& text : texts) {
        wantTags.append(detectTags(text));
        wantTerms.append(inProseSearchTerms(text));
    }
    std::vector<std::thread> threads;
    std::atomic<int> mismatches = 0;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                for (qsizetype i = 0; i < texts.size(); ++i) {
                    if (detectTags(texts[i]) != wantTags[i]) ++mismatches;
                    if (inProseSearchTerms(texts[i]) != wantTerms[i]) ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace tesra::tagging
