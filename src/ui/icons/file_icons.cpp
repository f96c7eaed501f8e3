/*
 * Maps file names and tags to glyphs. Two tables are the source, one keyed by file category and
 * one by lower-case tag, and hash indexes built from them on first use serve the lookups. A file
 * name goes through its detected category, while a tag is tried as a category first and then as a
 * tag. When an item has several tags, iconRankList() decides which of them supplies the icon.
 * Tables, indexes and ranks are function-local statics, so the references handed out stay valid
 * between calls.
 */
#include "ui/icons/file_icons.h"

#include "models/files/file_type.h"

#include <QHash>

namespace tesra::ui {

namespace {

using Table = QList<std::pair<QString, Glyph>>;

// Keys are read as Latin-1, so the rows must keep to plain characters of that set. The rows' order
// is kept in the table.
Table makeTable(std::initializer_list<std::pair<const char*, Glyph>> rows) {
    Table table;
    table.reserve(qsizetype(rows.size()));
    for (const auto& [key, glyph] : rows)
        table.append({QString::fromLatin1(key), glyph});
    return table;
}

QHash<QString, Glyph> indexOf(const Table& table) {
    QHash<QString, Glyph> index;
    // insert() replaces an existing entry, so if a key appeared twice in a table, the later row
    // would win.
    for (const auto& [key, glyph] : table)
        index.insert(key, glyph);
    return index;
}

const QHash<QString, Glyph>& typeIndex() {
    static const QHash<QString, Glyph> index = indexOf(typeIcons());
    return index;
}

const QHash<QString, Glyph>& tagIndex() {
    static const QHash<QString, Glyph> index = indexOf(tagIcons());
    return index;
}

// Maps each tag of the list to its position, so a smaller number means a stronger claim: "secret"
// is 0, "jwt" 1, "url" 2.
const QHash<QString, int>& iconRank() {
    static const QHash<QString, int> rank = [] {
        QHash<QString, int> r;
        const QStringList& list = iconRankList();
        for (int i = 0; i < list.size(); ++i)
            r.insert(list[i], i);
        return r;
    }();
    return rank;
}

} // namespace

// Keys must match the category names from fileTypeFor() letter for letter, as this table is
// searched with exact case.
const Table& typeIcons() {
    static const Table table = makeTable({
        {"Image", 0xE0F6},         {"Photo", 0xE064},        {"Vector", 0xE131},        {"Video", 0xE1A5},
        {"Video Project", 0xE29B}, {"Audio", 0xE122},        {"Audio Project", 0xE55B}, {"Document", 0xE0CC},
        {"Spreadsheet", 0xE326},   {"Presentation", 0xE4AE}, {"PDF", 0xE0CC},           {"Ebook", 0xE05F},
        {"Archive", 0xE30D},       {"Disk Image", 0xE0AF},   {"Backup", 0xE3AB},        {"Code", 0xE093},
        {"Web", 0xE0E8},           {"Config", 0xE154},       {"Data", 0xE36A},          {"Database", 0xE0AD},
        {"Notebook", 0xE595},      {"3D", 0xE061},           {"CAD", 0xE527},           {"Design", 0xE59F},
        {"Font", 0xE329},          {"Installer", 0xE0B2},    {"Executable", 0xE181},    {"Plugin", 0xE37F},
        {"System", 0xE0A9},        {"Shortcut", 0xE0B9},     {"Log", 0xE45F},           {"GIS", 0xE53D},
        {"Scientific", 0xE0D5},    {"AI Model", 0xE3C6},     {"Email", 0xE10F},         {"Calendar", 0xE063},
        {"Contact", 0xE09C},       {"Subtitle", 0xE3A4},     {"Security", 0xE4A3},      {"Game", 0xE0DF},
        {"Torrent", 0xE2B5},       {"Mobile App", 0xE163},
    });
    return table;
}

// Keys must be lower-case, because tags are lowered before the search; a key with a capital would
// never be found.
const Table& tagIcons() {
    static const Table table = makeTable({
        {"url", 0xE102},      {"email", 0xE04E},    {"ip", 0xE125},          {"color", 0xE1DD},
        {"uuid", 0xE2CB},     {"date", 0xE063},     {"version", 0xE17F},     {"path", 0xE33C},
        {"address", 0xE111},  {"phone", 0xE133},    {"jwt", 0xE4A3},         {"secret", 0xE10B},
        {"json", 0xE36A},     {"markdown", 0xE0EF}, {"code", 0xE093},        {"mac", 0xE125},
        {"hash", 0xE2CB},     {"geo", 0xE123},      {"card", 0xE0AA},        {"todo", 0xE1D0},
        {"sql", 0xE0AD},      {"xml", 0xE093},      {"html", 0xE093},        {"error", 0xE077},
        {"command", 0xE181},  {"tracking", 0xE194}, {"otp", 0xE1FF},         {"receipt", 0xE3D3},
        {"graph", 0xE60B},    {"number", 0xE1F2},   {"currency", 0xE052},    {"percent", 0xE132},
        {"duration", 0xE1E0}, {"time", 0xE087},     {"measurement", 0xE14B}, {"handle", 0xE04E},
        {"hashtag", 0xE0EF},  {"doi", 0xE348},      {"arxiv", 0xE348},       {"paper", 0xE348},
        {"orcid", 0xE241},    {"iban", 0xE23A},     {"bank", 0xE23A},        {"swift", 0xE23A},
        {"routing", 0xE23A},  {"ssn", 0xE1FE},      {"vin", 0xE1D5},         {"vehicle", 0xE1D5},
        {"postcode", 0xE111}, {"location", 0xE111}, {"base64", 0xE1F2},      {"hexdump", 0xE1F2},
        {"table", 0xE17D},    {"csv", 0xE17D},      {"isbn", 0xE05E},        {"book", 0xE05E},
        {"commit", 0xE0E3},   {"port", 0xE37F},     {"env", 0xE154},         {"math", 0xE201},
        {"ticket", 0xE20F},   {"coupon", 0xE17F},   {"wallet", 0xE05B},      {"crypto", 0xE05B},
        {"diff", 0xE553},     {"photo", 0xE0F6},    {"screenshot", 0xE11D},  {"note", 0xE595},
        {"chat", 0xE117},     {"mail", 0xE10F},     {"log", 0xE45F},         {"data", 0xE36A},
        {"scan", 0xE258},     {"meme", 0xE300},     {"people", 0xE1A4},      {"qrcode", 0xE1DF},
        {"chart", 0xE2A3},    {"diagram", 0xE425},
    });
    return table;
}

const QStringList& iconRankList() {
    // The pieces join into one string before the split, so each piece but the last needs its
    // trailing space, or two tags would merge into one. A tag that has an icon but is not named
    // here, such as "crypto", still works but ranks as unlisted.
    static const QStringList list =
        QStringLiteral(
            "secret jwt url email phone card ssn iban vin wallet ip mac uuid hash path geo color date version address "
            "postcode base64 hexdump error diff todo table csv sql json code command xml html markdown graph receipt "
            "tracking otp coupon doi arxiv paper isbn book orcid swift routing bank ticket currency percent duration "
            "time "
            "measurement number handle hashtag location vehicle commit port env math note chat mail log data meme scan "
            "people qrcode chart diagram photo screenshot")
            .split(u' ');
    return list;
}

Glyph fileIconFor(const std::optional<QString>& fileName) {
    if (const auto type = files::fileTypeFor(fileName)) {
        // A category without a row in the table falls through to the generic file glyph, just like
        // a name with no known type.
        if (const auto it = typeIndex().constFind(type->category); it != typeIndex().constEnd()) return *it;
    }
    return ItemGlyphs::file;
}

std::optional<Glyph> tagIconFor(const QString& tag) {
    // Exact case matters in this first step: "Photo" is a category and gives 0xE064, while "photo"
    // and "PHOTO" miss it and give 0xE0F6 from the tag table.
    if (const auto it = typeIndex().constFind(tag); it != typeIndex().constEnd()) return *it;
    if (const auto it = tagIndex().constFind(tag.toLower()); it != tagIndex().constEnd()) return *it;
    return std::nullopt;
}

// Picks the tag with the lowest rank and returns its icon, or nothing if the list is empty or none
// of its tags has one. For "crypto", "Video", "url" the ranks are 1048576, 1048577 and 2, so "url"
// wins; without it, "crypto" would, as the earlier of two unlisted tags.
std::optional<Glyph> primaryTagIcon(const QStringList& tags) {
    // Unlisted tags rank after every listed one and keep their order among themselves.
    constexpr qsizetype kUnlisted = 1 << 20;
    std::optional<qsizetype> best;
    qsizetype bestIndex = -1;
    for (qsizetype i = 0; i < tags.size(); ++i) {
        const QString lower = tags[i].toLower();
        // Skips tags without an icon, so they can't win and leave the item bare. The test mirrors
        // the two lookups in tagIconFor() and has to change along with them.
        if (!typeIndex().contains(tags[i]) && !tagIndex().contains(lower)) continue;
        // The rank is looked up in lower case even for a category, so "Email" ranks as "email" at
        // 3 but keeps the category's glyph.
        const qsizetype rank = iconRank().value(lower, -1) >= 0 ? iconRank().value(lower) : kUnlisted + i;
        // The strict comparison lets the earlier tag win a tie, as between "URL" and "url".
        if (!best || rank < *best) {
            best = rank;
            bestIndex = i;
        }
    }
    if (bestIndex < 0) return std::nullopt;
    // Passes the tag as written, not lowered, since tagIconFor() needs the original case to
    // recognise a category.
    return tagIconFor(tags[bestIndex]);
}

} // namespace tesra::ui
