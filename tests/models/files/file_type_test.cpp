/*
 * Guards the table that maps file extensions to a category, a label and search keywords, along
 * with the lookups built on it. The first tests look at the table as a whole: counts per category,
 * the form of the rows, types shared between extensions and a sample of exact rows. The later ones
 * go from a file name to its extension, then to a type, and from there to display chips and search
 * terms. The last test covers the separate question of whether a file can be shown as an image,
 * which also takes the MIME type into account.
 */
#include "models/files/file_type.h"

#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

using namespace tesra::files;

namespace {

// Also used for MIME types in the image test, since both arguments are optional strings.
std::optional<QString> name(const char* text) { return QString::fromUtf8(text); }

QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

} // namespace

TEST(FileTypeTable, CategoriesHoldTheirNumberOfExtensions) {
    // The 41 counts add up to 1364, the table size checked below. Adding or removing a row means
    // changing both its category's count and the total. Comparing whole maps also catches a
    // category that is misspelt or new, not just a wrong count.
    const QMap<QString, int> want{
        {"3D", 48},         {"AI Model", 33}, {"Archive", 45},   {"Audio", 84},       {"Audio Project", 52},
        {"Backup", 11},     {"CAD", 111},     {"Calendar", 5},   {"Code", 148},       {"Config", 45},
        {"Contact", 2},     {"Data", 25},     {"Database", 39},  {"Design", 25},      {"Disk Image", 34},
        {"Document", 20},   {"Ebook", 18},    {"Email", 8},      {"Executable", 20},  {"Font", 34},
        {"GIS", 53},        {"Image", 89},    {"Installer", 20}, {"Log", 8},          {"Mobile App", 10},
        {"Notebook", 3},    {"PDF", 3},       {"Photo", 39},     {"Plugin", 3},       {"Presentation", 13},
        {"Scientific", 50}, {"Security", 25}, {"Shortcut", 5},   {"Spreadsheet", 16}, {"Subtitle", 11},
        {"System", 1},      {"Torrent", 2},   {"Vector", 19},    {"Video", 76},       {"Video Project", 62},
        {"Web", 49},
    };
    QMap<QString, int> have;
    for (const auto& [key, type] : fileTypeTable())
        ++have[type.category];
    EXPECT_EQ(have, want);
    EXPECT_EQ(fileTypeTable().size(), 1364u);
}

TEST(FileTypeTable, RowsAreWellFormed) {
    QStringList labelIsCategory;
    // Keys must be lower case and free of dots because a lookup uses the lower-cased text after
    // the last dot. A key such as "PDF" or "tar.gz" could never be found.
    for (const auto& [key, type] : fileTypeTable()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(key, key.toLower());
        EXPECT_FALSE(key.contains(u'.'));
        EXPECT_FALSE(type.label.trimmed().isEmpty());
        EXPECT_LE(type.keywords.size(), 5);
        for (const QString& keyword : type.keywords) {
            EXPECT_EQ(keyword, keyword.toLower());
            EXPECT_EQ(keyword, keyword.trimmed());
            EXPECT_FALSE(keyword.isEmpty());
        }
        // Collects the rows whose label merely repeats the category. For these, fileTypeChips
        // gives one chip instead of two, as "nginx.conf" shows further down.
        if (type.label.compare(type.category, Qt::CaseInsensitive) == 0) labelIsCategory.append(key);
    }
    // The comparison is ordered, so it also relies on the table being walked in ascending key
    // order.
    EXPECT_EQ(labelIsCategory, list({"cfg", "conf", "config", "dat", "db", "dbs", "dsk", "img", "pdf", "ydb"}));
}

TEST(FileTypeTable, FiftyTypesAreSharedByTwoToFourExtensions) {
    QList<std::pair<FileType, QStringList>> groups;
    for (const auto& [key, type] : fileTypeTable()) {
        // Types are compared whole, keywords included. "jpg" and "jpeg" share a category and the
        // label "JPEG" but have different keywords, so they land in separate groups. A linear
        // search is enough here and needs nothing from FileType beyond equality.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == type; });
        if (it == groups.end()) {
            groups.append({type, {key}});
        } else {
            it->second.append(key);
        }
    }
    QList<QStringList> shared;
    for (const auto& [type, keys] : groups) {
        if (keys.size() > 1) shared.append(keys);
    }
    EXPECT_EQ(shared.size(), 50);
    for (const QStringList& keys : shared)
        EXPECT_LE(keys.size(), 4) << keys.join(u' ').toStdString();
    // The keys in each expected list stand in table order, because contains() compares lists
    // element by element and "cmd", "bat" would not match.
    for (const QStringList& keys : {list({"bat", "cmd"}), list({"cer", "crt"}), list({"cr", "cr2", "cr3", "crw"})}) {
        EXPECT_TRUE(shared.contains(keys)) << keys.join(u' ').toStdString();
    }
}

TEST(FileTypeTable, SampleRowsAreExact) {
    struct Row {
        const char* key;
        const char* category;
        const char* label;
        std::initializer_list<const char*> keywords;
    };
    // These rows are written out in full so that a change to a label, a category or a keyword
    // shows up even when the counts stay the same. "abw" covers a type with no keywords.
    const Row rows[] = {
        {"123", "Spreadsheet", "Lotus 1-2-3", {"lotus", "ibm"}},
        {"264", "Video", "H.264 Stream", {"raw", "avc"}},
        {"3dm", "3D", "Rhino 3D", {"rhino", "rhinoceros", "mcneel"}},
        {"7z", "Archive", "7-Zip", {"seven zip", "sevenzip"}},
        {"a", "Executable", "Static Library", {"archive library", "unix library", "ar"}},
        {"abw", "Document", "AbiWord", {}},
        {"csv", "Data", "CSV", {"comma separated", "spreadsheet"}},
        {"dmg", "Disk Image", "Apple Disk Image", {"mac disk", "apple dmg"}},
        {"docx", "Document", "Word", {"microsoft word", "word document", "ooxml"}},
        {"dwg", "CAD", "AutoCAD", {"drawing", "autodesk", "2d"}},
        {"eml", "Email", "Email Message", {"outlook express", "rfc822", "mail"}},
        {"gguf", "AI Model", "GGUF", {"llama", "llm", "quantized"}},
        {"heic", "Image", "HEIC", {"iphone photo", "heif", "apple"}},
        {"ics", "Calendar", "iCalendar", {"ical", "event", "appointment", "invite"}},
        {"jpeg", "Image", "JPEG", {"jpg", "photo", "picture"}},
        {"jpg", "Image", "JPEG", {"photo", "picture"}},
        {"json", "Config", "JSON", {"javascript object notation"}},
        {"kdbx", "Security", "KeePass", {"keepass database", "password vault"}},
        {"md", "Document", "Markdown", {"readme"}},
        {"mp3", "Audio", "MP3", {"mpeg audio", "music", "song"}},
        {"mp4", "Video", "MP4", {"mpeg-4", "h264", "movie"}},
        {"pdf", "PDF", "PDF", {"adobe", "acrobat", "portable document"}},
        {"png", "Image", "PNG", {"transparent", "picture"}},
        {"shp", "GIS", "Shapefile", {"esri", "arcgis", "vector"}},
        {"srt", "Subtitle", "SubRip", {"captions", "cc"}},
        {"torrent", "Torrent", "BitTorrent", {"utorrent", "qbittorrent", "download"}},
        {"ttf", "Font", "TrueType", {"typeface", "apple"}},
        {"txt", "Document", "Text", {"plain text", "notepad"}},
        {"vcf", "Data", "vCard / VCF", {"contacts", "variant call"}},
        {"xlsx", "Spreadsheet", "Excel", {"microsoft excel", "worksheet", "ooxml"}},
        {"zip", "Archive", "Zip", {"compressed", "archive"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const auto it = fileTypeTable().find(QString::fromUtf8(row.key));
        // Has to stop the test on a missing key, since the next check dereferences the iterator.
        ASSERT_NE(it, fileTypeTable().end());
        EXPECT_EQ(it->second,
                  (FileType{QString::fromUtf8(row.category), QString::fromUtf8(row.label), list(row.keywords)}));
    }
}

TEST(FileTypeFor, UsesTheLowerCasedTextAfterTheLastDot) {
    struct Case {
        std::optional<QString> name;
        std::optional<const char*> label;
    };
    // Only the last dot counts. "backup.tar.gz" is looked up as "gz", and "photo.jpg.unknownext"
    // has no type because the search does not fall back to "jpg". A name without a dot, or with
    // nothing after it, has no extension: "README" is not looked up as "readme".
    const Case cases[] = {
        {name("Report.PDF"), "PDF"},
        {name("backup.tar.gz"), "Gzip"},
        {name(".gitignore"), "Git Ignore"},
        {name("dir.v2/notes.Md"), "Markdown"},
        {name("README"), std::nullopt},
        {name("trailing."), std::nullopt},
        {name("."), std::nullopt},
        {name(""), std::nullopt},
        {name("photo.jpg.unknownext"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or(QStringLiteral("(none)")).toStdString());
        const auto type = fileTypeFor(c.name);
        // Both sides become optional labels, so a missing type equals a missing expectation and
        // one comparison covers both outcomes.
        EXPECT_EQ(type ? std::optional(type->label) : std::nullopt,
                  c.label ? std::optional(QString::fromUtf8(*c.label)) : std::nullopt);
    }
}

TEST(FileTypeFor, ChipsAndSearchTerms) {
    // Chips are the category followed by the label, with the label dropped when it matches the
    // category. An unknown extension or no name gives an empty list.
    EXPECT_EQ(fileTypeChips(name("IMG_001.jpg")), list({"Image", "JPEG"}));
    EXPECT_EQ(fileTypeChips(name("nginx.conf")), list({"Config"}));
    EXPECT_EQ(fileTypeChips(name("Scan.PDF")), list({"PDF"}));
    EXPECT_EQ(fileTypeChips(name("disk.img")), list({"Disk Image"}));
    EXPECT_EQ(fileTypeChips(name("thing.xyzzy")), QStringList());
    EXPECT_EQ(fileTypeChips(std::nullopt), QStringList());

    // Search terms are the category and label in lower case, then the keywords: "AI Model" becomes
    // "ai model". The order is part of the check.
    EXPECT_EQ(fileTypeSearchTerms(name("model.gguf")), list({"ai model", "gguf", "llama", "llm", "quantized"}));
    EXPECT_EQ(fileTypeSearchTerms(name("notes.abw")), list({"document", "abiword"}));
    EXPECT_EQ(fileTypeSearchTerms(name("notes")), QStringList());
}

TEST(IsDisplayableImageFile, MimeTypeFirstThenExtension) {
    struct Case {
        std::optional<QString> name;
        std::optional<QString> mime;
        bool want;
    };
    // A displayable MIME type is enough by itself, whatever its case and whatever the name, so
    // "anything.bin" with image/webp passes. Otherwise the extension can still decide: "old.dib"
    // passes despite its generic MIME type. "favicon.ico" fails on both counts, and a bare "jpg"
    // has no dot and therefore no extension.
    const Case cases[] = {
        {name("HOLIDAY.JPG"), std::nullopt, true}, {name("anything.bin"), name("image/webp"), true},
        {std::nullopt, name("IMAGE/PNG"), true},   {name("favicon.ico"), name("image/x-icon"), false},
        {name("scan.tiff"), std::nullopt, false},  {name("old.dib"), name("application/octet-stream"), true},
        {name("a.wbmp"), std::nullopt, true},      {name("jpg"), std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(isDisplayableImageFile(c.name, c.mime), c.want);
    }
}
