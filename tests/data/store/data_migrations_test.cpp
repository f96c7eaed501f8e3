#include "data/store/data_migrations.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/schema.h"
#include "data/store/tesra_db.h"
#include "util/json/json_value.h"

#include "store_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using tesra::sql::Database;
using tesra::sql::Statement;
using namespace tesra::store;

namespace {

// An AI-API key as the secret detector recognises it.
const QString kAiKey = QStringLiteral("sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123456789");

// A row as an older version stored it.
struct OldRow {
    QString uid;
    QString kind = QStringLiteral("string");
    std::optional<QString> content;
    std::optional<QString> filename;
    QStringList tags;
    QStringList suppressed;
    std::optional<QString> rich;
    std::optional<QString> heldBy;
};

// The item table of the first version, before the columns that later versions added, and the vectors table
// before it had chunks.
constexpr const char* kFirstSchema =
    "CREATE TABLE tesras (uid TEXT PRIMARY KEY, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
    "kind TEXT NOT NULL, source TEXT NOT NULL, promoted INTEGER NOT NULL DEFAULT 0, byte_size INTEGER NOT NULL "
    "DEFAULT 0, device TEXT, mime TEXT, filename TEXT, blob_key TEXT, content_hash INTEGER, tags TEXT, "
    "user_tags TEXT, title TEXT, note TEXT, content TEXT, preview TEXT);"
    "CREATE TABLE vectors (uid TEXT PRIMARY KEY, dim INTEGER NOT NULL, vec BLOB NOT NULL);";

QString jsonOf(const QStringList& list) { return tesra::json::write(tesra::json::Value(list)); }

// A database left at `version` by an older release, with the schema step of the current one already run
// (as every open runs it before the data migrations).
class OldDatabase : public testing::Test {
protected:
    Database raw = Database::memory();

    void SetUp() override {
        raw.exec(QString::fromLatin1(kFirstSchema));
        createSchema(raw);
    }
    void add(const OldRow& row) {
        Statement st = raw.prepare(QStringLiteral(
            "INSERT INTO tesras (uid, created_at, updated_at, kind, source, filename, content, tags, "
            "suppressed_tags, rich, held_by) VALUES (?1, 100, 100, ?2, 'clipboard', ?3, ?4, ?5, ?6, ?7, ?8)"));
        std::optional<QString> suppressed;
        if (!row.suppressed.isEmpty()) suppressed = jsonOf(row.suppressed);
        st.bind(1, row.uid).bind(2, row.kind).bind(3, row.filename).bind(4, row.content).bind(5, jsonOf(row.tags));
        st.bind(6, suppressed).bind(7, row.rich).bind(8, row.heldBy).run();
    }
    void migrate(int from, int lastStep = kDataVersion) {
        raw.setUserVersion(from);
        migrateData(raw, lastStep);
    }
    qint64 scalar(const QString& sql) {
        Statement st = raw.prepare(sql);
        return st.step() ? st.int64(0) : -1;
    }
    std::optional<QString> text(const QString& sql) {
        Statement st = raw.prepare(sql);
        return st.step() ? st.optText(0) : std::nullopt;
    }
    QStringList tagsOf(const QString& uid) {
        return tesra::json::parse(*text(QStringLiteral("SELECT tags FROM tesras WHERE uid = '%1'").arg(uid)))
            .stringListOr();
    }
    qint64 indexRows(const QString& uid) {
        return scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM tesras_fts WHERE uid = '%1') + "
                                     "(SELECT COUNT(*) FROM tesras_tri WHERE uid = '%1')")
                          .arg(uid));
    }
};

struct StepCase {
    const char* name;
    int step;
    OldRow row;
    QStringList want;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class MigrationStep : public OldDatabase, public testing::WithParamInterface<StepCase> {};

OldRow textRow(const QString& content, const QStringList& tags, const QStringList& suppressed = {}) {
    return OldRow{.uid = "u", .content = content, .tags = tags, .suppressed = suppressed};
}

OldRow fileRow(const QString& filename, const QStringList& tags) {
    return OldRow{.uid = "u", .kind = "file", .filename = filename, .tags = tags};
}

TEST_P(MigrationStep, RewritesTags) {
    const StepCase& c = GetParam();
    add(c.row);
    migrate(c.step - 1, c.step);
    EXPECT_EQ(tagsOf("u"), c.want);
    EXPECT_EQ(raw.userVersion(), c.step);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MigrationStep,
    testing::Values(
        // Type chips first; "Archive" goes like "file" and "Binary".
        StepCase{"chipsReplaceCatchAllTags", 1, fileRow("backup.7z", {"file", "Binary"}), {"7-Zip"}},
        StepCase{
            "chipsDropExactRepeats", 1, fileRow("a.pdf", {"PDF", "mine", "mine", "Mine"}), {"PDF", "mine", "Mine"}},
        StepCase{"unknownTypeLeftAlone", 1, fileRow("x.qqq", {"file"}), {"file"}},
        StepCase{"filesLoseTextTags", 2, fileRow("notes.md", {"Markdown", "CODE", "json", "mine"}), {"mine"}},
        StepCase{"numbersAppended", 4, textRow("costs $12.50", {"mine"}), {"mine", "currency"}},
        StepCase{"numbersNotRepeated", 4, textRow("costs $12.50", {"currency"}), {"currency"}},
        StepCase{"onlyListedTagsAppended", 4, textRow("https://example.com", {}), {}},
        StepCase{"entitiesAppended", 6, textRow("doi 10.1000/xyz123", {}), {"doi", "paper"}},
        StepCase{"staleNumbersGo", 8, textRow("hello world", {"number", "mine", "time", "url"}), {"mine", "url"}},
        StepCase{"foundNumbersStay", 8, textRow("12 kg", {"measurement", "time"}), {"measurement"}},
        StepCase{"redetectedText",
                 9,
                 textRow("https://example.com", {"email", "secret", "jwt", "mine"}),
                 {"secret", "jwt", "mine", "url"}},
        StepCase{"suppressedNotBroughtBack", 9, textRow("https://example.com", {"mine"}, {"url"}), {"mine"}},
        StepCase{"secretNeverAdded", 9, textRow(kAiKey, {"mine"}), {"mine"}},
        StepCase{"caseRepeatsGo", 10, textRow("https://example.com", {"Url", "url", "todo"}), {"Url", "todo"}},
        // Chips spelled like detector tags but capitalised are not detector tags.
        StepCase{
            "fileChipsSurvive", 10, fileRow("report.bin", {"Code", "Email", "json", "jwt"}), {"Code", "Email", "jwt"}},
        StepCase{"keyBecomesSecret", 13, textRow("token: " + kAiKey, {"mine"}), {"mine", "secret"}},
        StepCase{"prefixWithoutKeyStays", 13, textRow("ask-me later", {"mine"}), {"mine"}}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST_F(OldDatabase, FileStepsRewriteEveryFilePreview) {
    add(OldRow{.uid = "f", .kind = "file", .filename = "notes.md", .tags = {}});
    add(OldRow{.uid = "n", .kind = "file", .tags = {"json"}});
    add(textRow("{\"a\": 1}", {"json"}));
    raw.exec(QStringLiteral("UPDATE tesras SET preview = 'old'"));
    migrate(1, 2);
    EXPECT_EQ(text("SELECT preview FROM tesras WHERE uid = 'f'"), "notes.md");
    EXPECT_EQ(text("SELECT preview FROM tesras WHERE uid = 'n'"), std::nullopt);
    EXPECT_EQ(tagsOf("n"), QStringList());
    EXPECT_EQ(tagsOf("u"), QStringList{"json"});
}

TEST_F(OldDatabase, ReindexStepsRebuildTheWholeIndexHeldRowsIncluded) {
    add(textRow("hello", {}));
    add(OldRow{.uid = "h", .content = "held", .heldBy = "acct"});
    migrate(2, 3);
    EXPECT_EQ(indexRows("u"), 2);
    EXPECT_EQ(indexRows("h"), 2);
}

// A word index made before it had its one- and two-letter prefix indexes is rebuilt with them at the next
// open, even when every data step has run, and finds what it found before.
TEST_F(OldDatabase, AWordIndexOfOlderOptionsIsRebuiltOnce) {
    add(textRow("server logs", {}));
    add(OldRow{.uid = "h", .content = "held server", .heldBy = "acct"});
    raw.exec(QStringLiteral("DROP TABLE tesras_fts; CREATE VIRTUAL TABLE tesras_fts USING fts5(uid UNINDEXED, "
                            "named, body, aux, tags, tokenize='porter unicode61')"));
    ASSERT_FALSE(fullTextTablesCurrent(raw));
    migrate(kDataVersion);
    EXPECT_TRUE(fullTextTablesCurrent(raw));
    EXPECT_EQ(indexRows("u"), 2);
    EXPECT_EQ(indexRows("h"), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tesras_fts WHERE tesras_fts MATCH '\"s\"*'")), 2);
    EXPECT_EQ(raw.userVersion(), kDataVersion);
}

TEST_F(OldDatabase, VectorsWithoutChunksMoveToChunkZero) {
    // The schema step left the old vectors table alone: it exists, so it is not created again.
    raw.exec(QStringLiteral("INSERT INTO vectors (uid, dim, vec) VALUES ('a', 2, X'0000803f000020c0')"));
    migrate(6, 7);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pragma_table_info('vectors') WHERE name = 'chunk'"), 1);
    EXPECT_EQ(text("SELECT uid || ':' || chunk || ':' || dim || ':' || hex(vec) FROM vectors"),
              "a:0:2:0000803F000020C0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'vectors_old'"), 0);

    // A second run over a table that has chunks changes nothing.
    raw.exec(QStringLiteral("INSERT INTO vectors (uid, chunk, dim, vec) VALUES ('a', 1, 1, X'0000803f')"));
    migrate(6, 7);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM vectors"), 2);
}

TEST_F(OldDatabase, RichBodiesCountAndRefusedPushesAreRetried) {
    add(OldRow{.uid = "r", .content = "héllo", .rich = "<b>x</b>"});
    add(OldRow{.uid = "q", .content = "queued", .rich = "<i>y</i>"});
    add(OldRow{.uid = "p", .content = "plain"});
    add(OldRow{.uid = "h", .content = "held", .rich = "<b>z</b>", .heldBy = "acct"});
    raw.exec(QStringLiteral(
        "UPDATE tesras SET byte_size = 1;"
        "INSERT INTO sync_rejections VALUES ('r', 'push', 400, 5), ('q', 'push', 400, 5), ('p', 'push', 400, 5), "
        "('h', 'push', 400, 5), ('r', 'delete', 400, 5);"
        "INSERT INTO pending_ops(uid, op, queued_at) VALUES ('q', 'push', 7);"));
    migrate(11, 12);

    EXPECT_EQ(scalar("SELECT byte_size FROM tesras WHERE uid = 'r'"), 6 + 8);
    EXPECT_EQ(scalar("SELECT byte_size FROM tesras WHERE uid = 'p'"), 1);
    // Queued again (an existing push only gets a new time) and no longer refused.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pending_ops WHERE uid IN ('r', 'q') AND op = 'push' AND queued_at > 7"), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pending_ops"), 2);
    EXPECT_EQ(text("SELECT group_concat(uid || ' ' || op, ', ') FROM "
                   "(SELECT uid, op FROM sync_rejections ORDER BY uid, op)"),
              "h push, p push, r delete");
}

TEST_F(OldDatabase, KeysBecomeSecretsAndOnlyUnheldOnesArePushed) {
    add(OldRow{.uid = "k", .content = "key " + kAiKey, .tags = {"code"}, .rich = "<b>k</b>"});
    add(OldRow{.uid = "held", .content = kAiKey, .rich = "<b>h</b>", .heldBy = "acct"});
    add(OldRow{.uid = "s", .content = kAiKey, .tags = {"secret"}, .rich = "<b>s</b>"});
    raw.exec(QStringLiteral("INSERT INTO copy_context (uid, captured_at) VALUES ('k', 1), ('held', 1), ('s', 1)"));
    migrate(12);

    EXPECT_EQ(tagsOf("k"), (QStringList{"code", "secret"}));
    EXPECT_EQ(text("SELECT rich FROM tesras WHERE uid = 'k'"), std::nullopt);
    EXPECT_EQ(tagsOf("held"), QStringList{"secret"});
    EXPECT_EQ(text("SELECT group_concat(uid) FROM copy_context"), "s");
    // The held item is made safe here but belongs to another account: it is never queued for this one.
    EXPECT_EQ(text("SELECT group_concat(uid) FROM pending_ops"), "k");
    // An item already tagged keeps its rich body: it is skipped, not rewritten.
    EXPECT_EQ(text("SELECT rich FROM tesras WHERE uid = 's'"), "<b>s</b>");
}

TEST(DataMigrations, VersionEightRunsTheLaterStepsOnlyEachWithItsVersion) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    {
        Database old = Database::open(path);
        old.exec(QString::fromLatin1(kFirstSchema));
        createSchema(old);
        // Steps 1 and 2 would give this file its chips and its name as preview; at version 8 they already ran.
        old.exec(
            QStringLiteral("INSERT INTO tesras (uid, created_at, updated_at, kind, source, filename, tags, preview) "
                           "VALUES ('f', 1, 1, 'file', 'clipboard', 'a.pdf', '[\"file\"]', 'kept');"
                           "INSERT INTO tesras (uid, created_at, updated_at, kind, source, content, tags) "
                           "VALUES ('t', 2, 2, 'string', 'clipboard', 'https://example.com', '[\"email\",\"Url\"]');"
                           "PRAGMA user_version = 8;"));
    }
    // Each later step commits on its own: stop step 12 and see 9 to 11 kept.
    {
        Database db = Database::open(path);
        db.exec(QStringLiteral("CREATE TRIGGER stop BEFORE UPDATE OF byte_size ON tesras "
                               "BEGIN SELECT RAISE(ABORT, 'injected'); END;"
                               "INSERT INTO tesras (uid, created_at, updated_at, kind, source, content, rich) "
                               "VALUES ('r', 3, 3, 'string', 'clipboard', 'x', '<b>x</b>')"));
    }
    {
        TesraDb db = TesraDb::open(path);
        EXPECT_EQ(db.connection().userVersion(), 11);
        std::optional<tesra::models::Tesra> text = db.getByUid("t");
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->tags, (QStringList{"Url"})); // step 9 dropped "email"; step 10 kept one "url"
        EXPECT_EQ(db.getByUid("f")->tags, QStringList{"file"});
        EXPECT_EQ(db.getByUid("f")->preview, "kept");
        // The store works on the data of step 11.
        db.upsert(tesra::store::test::textItem("new", "new item"));
        EXPECT_TRUE(db.getByUid("new").has_value());
        db.connection().exec(QStringLiteral("DROP TRIGGER stop"));
    }
    {
        TesraDb db = TesraDb::open(path);
        EXPECT_EQ(db.connection().userVersion(), 13);
        Statement st = db.connection().prepare(QStringLiteral("SELECT byte_size FROM tesras WHERE uid = 'r'"));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.int64(0), 1 + 8);
    }
}

TEST_F(OldDatabase, FailedStepLeavesTheVersionBelowItAndEarlierStepsKept) {
    add(textRow("costs $12.50", {"mine"}));
    // Step 6 finds a DOI; make its write fail.
    add(OldRow{.uid = "d", .content = "doi 10.1000/xyz123"});
    raw.exec(QStringLiteral("CREATE TRIGGER stop BEFORE UPDATE OF tags ON tesras WHEN NEW.uid = 'd' "
                            "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    migrate(3);
    EXPECT_EQ(raw.userVersion(), 5);
    EXPECT_EQ(tagsOf("u"), (QStringList{"mine", "currency"}));
    EXPECT_EQ(tagsOf("d"), QStringList());
    EXPECT_FALSE(raw.inTransaction());

    raw.exec(QStringLiteral("DROP TRIGGER stop"));
    migrateData(raw);
    EXPECT_EQ(raw.userVersion(), 13);
    EXPECT_EQ(tagsOf("d"), (QStringList{"doi", "paper"}));
}

TEST_F(OldDatabase, RunThatCannotRebuildTheIndexKeepsNothing) {
    add(textRow("https://example.com", {"Url", "url"}));
    raw.exec(QStringLiteral("INSERT INTO tesras_fts (uid) VALUES ('x')"));
    {
        // A reader still stepping through the index keeps it from being dropped.
        Statement reader = raw.prepare(QStringLiteral("SELECT uid FROM tesras_fts"));
        ASSERT_TRUE(reader.step());
        migrate(9);
    }
    EXPECT_EQ(raw.userVersion(), 9);
    EXPECT_EQ(tagsOf("u"), (QStringList{"Url", "url"}));
    EXPECT_FALSE(raw.inTransaction());
    migrateData(raw);
    EXPECT_EQ(raw.userVersion(), 13);
    EXPECT_EQ(tagsOf("u"), QStringList{"Url"});
}

TEST_F(OldDatabase, FullDatabaseRollsTheStepBack) {
    // Enough rows that rebuilding the index needs new pages.
    for (int i = 0; i < 300; ++i)
        add(OldRow{.uid = QStringLiteral("u%1").arg(i),
                   .content = QStringLiteral("text number %1 ").arg(i).repeated(20)});
    raw.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(scalar("PRAGMA page_count")));
    migrate(2);
    EXPECT_EQ(raw.userVersion(), 2);
    EXPECT_EQ(indexRows("u0"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tesras"), 300);
}

} // namespace
