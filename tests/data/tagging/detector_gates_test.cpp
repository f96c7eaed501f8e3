/*
 * Checks the gates that stand before the tagging patterns, in two directions. Random texts are
 * glued together from pieces that suit a pattern, and whenever the pattern matches, its gate has
 * to be open. Fixed examples then cover the substring search holdsAny and texts on which a gate
 * has to stay closed.
 */
#include "data/tagging/detector_gates.h"

#include "data/tagging/detector_patterns.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <random>

namespace tesra::tagging {
namespace {

struct GateCase {
    const char* name;
    // A function, so the pattern is fetched when the test runs and not while the parameters are
    // built.
    const EcmaRegex& (*pattern)();
    bool (DetectorGates::*gate)() const;
    QStringList pieces;
};

class GatedPattern : public testing::TestWithParam<GateCase> {};

// A gate may let through texts its pattern rejects, but must never stop one it matches.
TEST_P(GatedPattern, NeverHidesAMatch) {
    const GateCase& c = GetParam();
    // The fixed seed repeats the same engine sequence on each run, so a failing text can be met
    // again.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> count(0, 10);
    // Both bounds are inclusive, hence the - 1; a case needs at least one piece.
    std::uniform_int_distribution<qsizetype> pick(0, c.pieces.size() - 1);
    int matched = 0;
    for (int i = 0; i < 4000; ++i) {
        QString text;
        for (int n = count(rng); n > 0; --n)
            text += c.pieces[pick(rng)];
        if (!c.pattern().test(text)) continue;
        ++matched;
        ASSERT_TRUE((DetectorGates(text).*c.gate)()) << text.toStdString();
    }
    // Without this, pieces that hardly ever form a match would let the test pass with nothing
    // checked; at least 41 of the 4000 texts have to match.
    EXPECT_GT(matched, 40);
}

// The last argument makes the case name part of the test name, so GoogleTest needs the names to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    All, GatedPattern,
    testing::Values(
        GateCase{"sql",
                 patterns::sql,
                 &DetectorGates::sql,
                 {u"select"_qs, u"SELECT "_qs, u" from t"_qs, u" "_qs, u"*"_qs, u"update x"_qs, u" set a="_qs,
                  u"insert into"_qs, u"\n"_qs, u";"_qs, u" where"_qs, u"x"_qs}},
        GateCase{"stack",
                 patterns::stack,
                 &DetectorGates::stack,
                 {u"at "_qs, u"a.b"_qs, u"("_qs, u"C.java:12"_qs, u")"_qs, u"\n"_qs, u" "_qs, u"KeyError"_qs, u":"_qs,
                  u"File \""_qs, u"\", line 3"_qs, u"Traceback (most recent call last)"_qs, u"$"_qs}},
        GateCase{
            "command",
            patterns::command,
            &DetectorGates::command,
            {u"$"_qs, u" "_qs, u"\n"_qs, u"sudo"_qs, u"git"_qs, u"x"_qs, u"1"_qs, u"pnpm"_qs, u"\t"_qs, u"\u00a0"_qs}},
        GateCase{"hexdump",
                 patterns::hexdump,
                 &DetectorGates::hexdump,
                 {u"\n"_qs, u"000000"_qs, u"a"_qs, u" "_qs, u":"_qs, u"ff "_qs, u"00000010  "_qs, u"48 65 6c 6c "_qs}},
        GateCase{"envVar",
                 patterns::envVar,
                 &DetectorGates::envVar,
                 {u"\n"_qs, u" "_qs, u"\t"_qs, u"export "_qs, u"API"_qs, u"_K"_qs, u"1"_qs, u"="_qs, u"x"_qs, u"a"_qs}},
        GateCase{"hostPort",
                 patterns::hostPort,
                 &DetectorGates::hostPort,
                 {u":"_qs, u"8080"_qs, u"0"_qs, u"localhost"_qs, u"LocalHost"_qs, u"."_qs, u"a"_qs, u"-"_qs, u" "_qs,
                  u"10.0.0.1"_qs, u"_"_qs, u"x.io"_qs}}),
    [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST(DetectorGates, HoldsAny) {
    const DetectorGates gates(u"Please SeLeCt one\u00b0 of them");
    EXPECT_TRUE(gates.holdsAny({u"select"}, Qt::CaseInsensitive));
    EXPECT_FALSE(gates.holdsAny({u"select"}));
    EXPECT_TRUE(gates.holdsAny({u"nothing", u"°"}));
    EXPECT_FALSE(gates.holdsAny({u"lect one of"}, Qt::CaseInsensitive)); // every pair occurs, the text does not
    EXPECT_FALSE(DetectorGates(u"").holdsAny({u"a", u"ab"}));
}

// A gate that always opened would pass NeverHidesAMatch, so these pin texts that have to be turned
// away.
TEST(DetectorGates, ExamplesThatMustStayClosed) {
    EXPECT_FALSE(DetectorGates(u"meet at 10:30").hostPort()); // a clock time is no host and port
    EXPECT_FALSE(DetectorGates(u"std::vector<int>").hostPort());
    EXPECT_FALSE(DetectorGates(u"Please update the notes").sql());
    EXPECT_FALSE(DetectorGates(u"costs $12").command());
    EXPECT_FALSE(DetectorGates(u"Hi Sam,\nThanks").envVar());
    EXPECT_FALSE(DetectorGates(u"reached at (555)").stack());
}

} // namespace
} // namespace tesra::tagging
