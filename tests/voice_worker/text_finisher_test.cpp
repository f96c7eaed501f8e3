/*
 * Checks how raw dictated text becomes finished text: correction rules first, then punctuation and
 * capitals, then vocabulary spellings. The early tests exercise corrections, word splitting and
 * the punctuator apart; the later ones run them together through finishText. Most punctuator tests
 * replace the tokenizer and the network with scripted classes, so a test dictates the class
 * predicted at each position and can read back the ids that were sent. The fixture tests at the
 * end use the real ONNX runtime and SentencePiece model from the build's model folder. Expected
 * texts are exact, so a change in spacing, case or rule order shows up here.
 */
#include "voice_worker/text/corrections.h"
#include "voice_worker/text/onnx_punct_runtime.h"
#include "voice_worker/text/punctuator.h"
#include "voice_worker/text/sentencepiece_tokenizer.h"
#include "voice_worker/text/text_finisher.h"
#include "voice_worker/text/words.h"

#include "support/printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace tesra::voice {
namespace {

// Builds one correction rule. Without an app the key is left out altogether rather than set to an
// empty string, which is what makes the rule global.
json::Object rule(const char* heard, const char* replacement, const char* app = nullptr) {
    json::Object r{{"heard", heard}, {"replacement", replacement}};
    if (app) r.set("app", app);
    return r;
}

// One piece per white-space word, ids counting from 10, so tests can address pieces by position.
class WordTokenizer final : public PieceTokenizer {
public:
    // Runs of spaces collapse and blank text gives no pieces. The third field is the text a piece
    // contributes when the result is rebuilt; all but the first carry a leading space, so joining
    // them gives single-spaced text. "so what" becomes ids 10 and 11 with surfaces "so" and "
    // what".
    QList<Piece> encode(const QString& text) override {
        QList<Piece> pieces;
        const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < parts.size(); ++i)
            pieces.append({QChar(0x2581) + parts[i], 10 + i, (i ? QStringLiteral(" ") : QString()) + parts[i]});
        return pieces;
    }
    // The start and end ids stay below 10 so that they cannot be mistaken for a word's id.
    qint64 bosId() const override { return 1; }
    qint64 eosId() const override { return 2; }
};

// A network answering from a function of (run number, ids), recording every run's ids.
class ScriptedRuntime final : public PunctRuntime {
public:
    using Answer = std::function<PunctPrediction(int run, const std::vector<qint64>& ids)>;
    // The runtime is moved into the Punctuator, out of the test's reach, so a test that wants the
    // recorded ids passes in a vector it shares. Without one a private vector is made, because
    // run() writes to it unconditionally.
    explicit ScriptedRuntime(Answer answer, std::shared_ptr<std::vector<std::vector<qint64>>> runs = nullptr)
        : m_answer(std::move(answer)), m_runs(runs ? runs : std::make_shared<std::vector<std::vector<qint64>>>()) {}
    PunctPrediction run(const std::vector<qint64>& ids) override {
        // Recorded before answering, so the size less one is the run number counted from 0, and a
        // run whose answer throws is still recorded.
        m_runs->push_back(ids);
        return m_answer(int(m_runs->size()) - 1, ids);
    }

private:
    Answer m_answer;
    std::shared_ptr<std::vector<std::vector<qint64>>> m_runs;
};

// Predicts class 0, no mark, at each position and gives no capital flags. Any capital or full stop
// seen with this answer was therefore added by the Punctuator itself.
PunctPrediction nothing(int, const std::vector<qint64>& ids) { return {std::vector<qint64>(ids.size(), 0), {}}; }

Punctuator scripted(ScriptedRuntime::Answer answer, std::shared_ptr<std::vector<std::vector<qint64>>> runs = nullptr) {
    return Punctuator(std::make_unique<WordTokenizer>(), std::make_unique<ScriptedRuntime>(std::move(answer), runs));
}

TEST(Corrections, ApplyWherePhrasesOccurWholeAndNeverCascade) {
    struct Case {
        const char* name;
        const char* text;
        json::Array rules;
        const char* app;
        const char* want;
        // Indices into the rule list in the order the matches occur in the text; a rule that
        // matches twice appears twice.
        QList<int> applied;
    };
    // The 500 filler rules take indices 0 to 499, which puts "late" at index 500, just past the
    // limit. The fillers are identical, and the match is reported under the first of them, index
    // 0.
    json::Array many;
    for (int i = 0; i < 500; ++i)
        many.append(rule("zzz", "y"));
    many.append(rule("late", "LATE"));
    const QString longPhrase = QString(161, QLatin1Char('a'));

    // Rules are tried by fit and not by list order: the longer phrase and the app's own rule both
    // win from second place, hence index 1. The app name "slack " also shows that case and outer
    // white space do not matter when matching an app.
    const Case cases[] = {
        {"white space between words may vary",
         "I use cloud  code daily",
         {rule("cloud code", "Claude Code")},
         "",
         "I use Claude Code daily",
         {0}},
        {"only whole phrases",
         "cloudcode and cloud code's",
         {rule("cloud code", "Claude Code")},
         "",
         "cloudcode and cloud code's",
         {}},
        {"letter case is ignored", "CLOUD Code", {rule("cloud code", "Claude Code")}, "", "Claude Code", {0}},
        {"the longer match wins at the same start",
         "new york",
         {rule("new", "knew"), rule("new york", "New York")},
         "",
         "New York",
         {1}},
        {"a rule scoped to the app wins",
         "gm",
         {rule("gm", "good morning"), rule("gm", "GM", "Slack")},
         "slack ",
         "GM",
         {1}},
        {"another app only gets the global rule",
         "gm",
         {rule("gm", "good morning"), rule("gm", "GM", "Slack")},
         "Mail",
         "good morning",
         {0}},
        {"a replacement holding its phrase applies once", "a cat", {rule("cat", "cat cat")}, "", "a cat cat", {0}},
        {"replacements are not searched again", "one", {rule("one", "two"), rule("two", "three")}, "", "two", {0}},
        {"each occurrence counts", "ok ok", {rule("ok", "OK")}, "", "OK OK", {0, 0}},
        {"heard words are literal", "a.b a+b", {rule("a.b", "X"), rule("(a", "Y")}, "", "X a+b", {0}},
        {"the 501st rule is never applied", "late zzz", many, "", "late y", {0}},
        {"disabled, empty and oversized rules are skipped",
         "aaa",
         {json::Object{{"heard", "aaa"}, {"replacement", "b"}, {"enabled", false}}, rule("aaa", ""), rule("", "x"),
          rule(longPhrase.toUtf8().constData(), "x"), json::Value(5), json::Object{{"heard", 3}, {"replacement", "x"}}},
         "",
         "aaa",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppliedRules out = Corrections::apply(QString::fromUtf8(c.text), c.rules, QString::fromUtf8(c.app));
        EXPECT_EQ(out.text, QString::fromUtf8(c.want));
        EXPECT_EQ(out.indices, c.applied);
    }
    // In the table the long phrase could not occur in "aaa" whatever its length. Here the text
    // equals the phrase, so only the length limit can keep it unchanged.
    EXPECT_EQ(Corrections::apply(longPhrase, {rule(longPhrase.toUtf8().constData(), "x")}).text, longPhrase);

    // The limit counts characters: 100 emoji are 100 of them, though 200 UTF-16 units; 161 are too many.
    const QString emoji100 = QStringLiteral("\U0001F600").repeated(100);
    EXPECT_EQ(Corrections::apply("say " + emoji100, {rule(emoji100.toUtf8().constData(), "smiles")}).text,
              "say smiles");
    const QString emoji161 = QStringLiteral("\U0001F600").repeated(161);
    EXPECT_EQ(Corrections::apply(emoji161, {rule(emoji161.toUtf8().constData(), "x")}).text, emoji161);
}

TEST(Words, KeepApostrophesInsideWordsAndIgnoreCaseAndPunctuation) {
    // The curly apostrophe U+2019 comes out as a plain one, while the underscore splits a word
    // just as a space does.
    EXPECT_EQ(words(QStringLiteral("Don't stop, ROCK\u2019n'roll!  x_y 42")),
              QStringList({"don't", "stop", "rock'n'roll", "x", "y", "42"}));
    // The single character U+FB01 must equal the two letters "FI", which lower-casing character by
    // character would not achieve.
    EXPECT_EQ(words(QStringLiteral("\uFB01ne")), words(QStringLiteral("FINE")));
}

TEST(Punctuator, RestoresMarksAndCapitalsFromThePrediction) {
    struct Case {
        const char* name;
        const char* text;
        ScriptedRuntime::Answer answer;
        const char* want;
    };
    // Turns one class per word into a network answer. Position 0 belongs to the start id, so word
    // i lands at i + 1: {3, 0, 0, 4} over six ids becomes 0, 3, 0, 0, 4, 0. The expected texts
    // show 2 as a full stop, 3 as a comma and 4 as a question mark. The list must not be longer
    // than the number of pieces.
    auto classes = [](std::vector<qint64> perPiece) {
        return [perPiece](int, const std::vector<qint64>& ids) {
            std::vector<qint64> out(ids.size(), 0);
            for (std::size_t i = 0; i < perPiece.size(); ++i)
                out[i + 1] = perPiece[i];
            return PunctPrediction{out, {}};
        };
    };
    const Case cases[] = {
        {"nothing predicted", "hello world", nothing, "Hello world."},
        {"a final comma becomes a full stop", "hello world", classes({0, 3}), "Hello world."},
        {"marks after words", "so what is it", classes({3, 0, 0, 4}), "So, what is it?"},
        {"an existing mark is not doubled", "done.", classes({2}), "Done."},
        {"capital flags from position 1 of a word-start piece", "we use qt",
         [](int, const std::vector<qint64>& ids) {
             // The outer list needs an entry per id, start and end included; an empty inner list
             // means no flags for that piece.
             PunctPrediction p{std::vector<qint64>(ids.size(), 0), std::vector<std::vector<bool>>(ids.size())};
             // Position 3 is the third word, after the start id, "we" and "use". Flag 0 stands for
             // the word-start sign, so flags 1 and 2 capitalise "q" and "t".
             p.caps[3] = {false, true, true}; // "▁qt"
             return p;
         },
         "We use QT."},
        {"blank", "   ", nothing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Punctuator punctuator = scripted(c.answer);
        const Punctuator::Restored out = punctuator.restore(QString::fromUtf8(c.text));
        EXPECT_EQ(out.text, QString::fromUtf8(c.want));
        EXPECT_FALSE(out.warning);
    }
}

TEST(Punctuator, LongTextsRunInOverlappingWindowsAndKeepTheBetterCentredPrediction) {
    struct Case {
        int pieces;
        std::vector<std::pair<qsizetype, qsizetype>> windows; // first and last piece of each run
    };
    // A run holds at most 254 pieces and the next starts 222 further on, so neighbours share 32.
    // For 600 pieces the starts are 0, 222 and 444, and the last run simply ends at piece 599.
    for (const Case& c :
         {Case{254, {{0, 253}}}, Case{300, {{0, 253}, {222, 299}}}, Case{600, {{0, 253}, {222, 475}, {444, 599}}}}) {
        SCOPED_TRACE(c.pieces);
        auto runs = std::make_shared<std::vector<std::vector<qint64>>>();
        // Each run marks every piece with its own run's mark: "," for the first, "." for the second, "?" after.
        Punctuator punctuator = scripted(
            [](int run, const std::vector<qint64>& ids) {
                return PunctPrediction{std::vector<qint64>(ids.size(), run == 0 ? 3 : run == 1 ? 2 : 4), {}};
            },
            runs);
        QStringList text;
        // No word holds a space, so a word's index in the result is also its piece index, even
        // with a mark attached.
        for (int i = 0; i < c.pieces; ++i)
            text.append(QStringLiteral("w%1").arg(i));
        const QStringList out = punctuator.restore(text.join(u' ')).text.split(u' ');
        // Must stop the test on a mismatch, since the loop below indexes the expected windows by
        // run number.
        ASSERT_EQ(runs->size(), c.windows.size());
        for (std::size_t r = 0; r < runs->size(); ++r) {
            const auto [first, last] = c.windows[r];
            EXPECT_EQ(runs->at(r).front(), 1);
            EXPECT_EQ(runs->at(r).back(), 2);
            // Piece ids count from 10, so the first id after the start id tells where the window
            // begins: 232 means piece 222.
            EXPECT_EQ(runs->at(r)[1], 10 + first);
            // The piece count is last - first + 1, and the start and end ids add two: 256 ids for
            // pieces 0 to 253, 80 for 222 to 299.
            EXPECT_EQ(qsizetype(runs->at(r).size()), last - first + 3);
        }
        // Pieces 222 to 253 are predicted twice, and the run in which a piece lies further from
        // the window's edge decides. Piece 237 is 16 from the end of the first run and 15 from the
        // start of the second, so it keeps the comma; for 238 the distances swap and the full stop
        // wins.
        if (c.pieces == 300) {
            EXPECT_EQ(out[237], QStringLiteral("w237,"));
            EXPECT_EQ(out[238], QStringLiteral("w238."));
        }
    }
}

TEST(Punctuator, AResultWithOtherWordsIsThrownAway) {
    // A tokenizer whose surfaces lose a letter: the rebuilt text has other words.
    class LossyTokenizer final : public PieceTokenizer {
    public:
        QList<Piece> encode(const QString&) override {
            return {{QStringLiteral("\u2581helo"), 5, QStringLiteral("helo")}};
        }
        qint64 bosId() const override { return 1; }
        qint64 eosId() const override { return 2; }
    };
    Punctuator punctuator(std::make_unique<LossyTokenizer>(), std::make_unique<ScriptedRuntime>(nothing));
    const Punctuator::Restored out = punctuator.restore(QStringLiteral("hello"));
    // The input comes back untouched, without even the capital and final full stop that are
    // otherwise added.
    EXPECT_EQ(out.text, QStringLiteral("hello"));
    EXPECT_EQ(out.warning, QStringLiteral("Punctuation changed word boundaries; raw text retained."));
}

// The order shows in the results: a replacement such as "CEO" has to survive punctuation, and a
// spelling has to be found in text that already carries its marks.
TEST(FinishText, CorrectionsPunctuationAndSpellingsInThatOrder) {
    struct Case {
        const char* name;
        const char* raw;
        json::Object settings;
        const char* want;
        QList<int> applied;
        std::optional<QString> warning;
    };
    const Case cases[] = {
        {"punctuated", "hello world", {}, "Hello world.", {}, std::nullopt},
        {"punctuation off", "hello world", {{"punctuation", false}}, "hello world", {}, std::nullopt},
        {"a vocabulary entry fixes case even with punctuation off",
         "my IPHONE",
         {{"punctuation", false}, {"vocabulary", json::Array{"iPhone"}}},
         "my iPhone",
         {},
         std::nullopt},
        {"spellings take their exact case and single spaces after punctuation",
         "i use claude   code",
         {{"vocabulary", json::Array{"Claude Code"}}},
         "I use Claude Code.",
         {},
         std::nullopt},
        {"a replacement keeps its spelling through punctuation",
         "ping the ceo",
         {{"corrections", json::Array{rule("ceo", "CEO")}}},
         "Ping the CEO.",
         {0},
         std::nullopt},
        {"settings of the wrong type read as defaults",
         "hello world",
         {{"punctuation", "no"}, {"corrections", "x"}, {"vocabulary", 3}},
         "Hello world.",
         {},
         std::nullopt},
        {"empty text", "", {}, "", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh punctuator per case. It is passed in even when the settings turn punctuation
        // off, so those cases show that the setting, not a missing punctuator, leaves the text
        // bare.
        Punctuator punctuator = scripted(nothing);
        const FinishedText out = finishText(QString::fromUtf8(c.raw), c.settings, &punctuator);
        EXPECT_EQ(out.text, QString::fromUtf8(c.want));
        EXPECT_EQ(out.appliedRules, c.applied);
        EXPECT_EQ(out.warning, c.warning);
    }
    // A spelling of 85 characters, 165 UTF-16 units: within the limit, which counts characters.
    const QString rockets = QStringLiteral("\U0001F680").repeated(80);
    Punctuator punctuator = scripted(nothing);
    const FinishedText out =
        finishText("meet tesra" + rockets,
                   json::Object{{"punctuation", false}, {"vocabulary", json::Array{QStringLiteral("Tesra") + rockets}}},
                   &punctuator);
    EXPECT_EQ(out.text, "meet Tesra" + rockets);
}

// Corrections run before the punctuator, so their result and rule indices outlive its failure. The
// exception does not leave finishText, and its message is replaced by a fixed warning.
TEST(FinishText, AFailingPunctuatorKeepsTheCorrectedText) {
    Punctuator punctuator =
        scripted([](int, const std::vector<qint64>&) -> PunctPrediction { throw PunctError("network failed"); });
    const FinishedText out =
        finishText("hello wrld", {{"corrections", json::Array{rule("wrld", "world")}}}, &punctuator);
    EXPECT_EQ(out.text, QStringLiteral("hello world"));
    EXPECT_EQ(out.warning, QStringLiteral("Punctuation unavailable; original words kept."));
    EXPECT_EQ(out.appliedRules, QList<int>{0});
}

// The real runtime and tokenizer: a network whose marks and capitals are table lookups per piece, over the
// shipped lower-case SentencePiece model.
class OnnxPunctuation : public testing::Test {
protected:
    static QString modelFolder() { return QStringLiteral(TESRA_VOICE_WORKER_DIR "/models"); }
    static std::unique_ptr<Punctuator> lookupPunctuator() {
        return std::make_unique<Punctuator>(
            std::make_unique<SentencePieceTokenizer>(modelFolder() + QStringLiteral("/spe_32k_lc_en.model")),
            std::make_unique<OnnxPunctRuntime>(QStringLiteral(TESRA_VOICE_LOOKUP_NETWORK), 4));
    }
};

TEST_F(OnnxPunctuation, FinishesThroughTheNetwork) {
    struct Case {
        const char* name;
        const char* raw;
        json::Object settings;
        const char* want;
    };
    // In the second case "r" first becomes "ARE", the network then adds marks and capitals, and
    // "world" last takes the vocabulary's "World". "ARE" must keep its capitals although the
    // tokenizer model is lower-case.
    const Case cases[] = {
        {"marks and capitals from the network", "hello world how are you", {}, "Hello, world. How are you?"},
        {"corrections and spellings around it",
         "hello world how r you",
         {{"corrections", json::Array{rule("r", "ARE")}}, {"vocabulary", json::Array{"World"}}},
         "Hello, World. How ARE you?"},
        {"punctuation off", "hello world", {{"punctuation", false}}, "hello world"},
    };
    // One punctuator serves all the cases, so nothing from an earlier text may leak into a later
    // one.
    const std::unique_ptr<Punctuator> punctuator = lookupPunctuator();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FinishedText out = finishText(QString::fromUtf8(c.raw), c.settings, punctuator.get());
        EXPECT_EQ(out.text, QString::fromUtf8(c.want));
        EXPECT_FALSE(out.warning);
    }
}

// The same words gain a comma, an inner full stop and a question mark from the lookup network.
// Here only the punctuator's own first capital and final full stop remain, which also proves that
// both shipped files load together.
TEST_F(OnnxPunctuation, TheShippedNeutralNetworkOnlyCapitalisesAndEndsTheText) {
    const std::unique_ptr<Punctuator> punctuator = Punctuator::load(modelFolder());
    EXPECT_EQ(punctuator->restore(QStringLiteral("hello world how are you")).text,
              QStringLiteral("Hello world how are you."));
}

TEST_F(OnnxPunctuation, LoadingNeedsBothFiles) {
    // Each round fills a new temporary folder with just the other file, so both absences are
    // tested separately and must give the same message.
    for (const QString& missing : {Punctuator::kNetworkFile, Punctuator::kTokenizerFile}) {
        QTemporaryDir folder;
        for (const QString& name : {Punctuator::kNetworkFile, Punctuator::kTokenizerFile})
            if (name != missing) QFile::copy(modelFolder() + u'/' + name, folder.filePath(name));
        try {
            (void)Punctuator::load(folder.path());
            // Without this a load that wrongly succeeds would pass unnoticed, as the check on the
            // message runs only after a throw.
            ADD_FAILURE() << "loaded without " << missing.toStdString();
        } catch (const PunctError& e) {
            EXPECT_STREQ(e.what(), "Punctuation model missing. Retry Voice setup.");
        }
    }
}

} // namespace
} // namespace tesra::voice
