/*
 * Turns a file name into search words for the type its extension names. fileTypeSearchTerms gets
 * the extension from extensionOf, looks it up in the constant table behind fileTypes, and returns
 * the row's category and label in lower case, followed by its keywords. A missing name, a name
 * without a usable extension and an extension with no row all give an empty list. The name alone
 * decides; the file's contents are not read. The table is the only state kept between calls, and
 * it does not change once built.
 */
#include "data/store/file_type_terms.h"

#include <QHash>

namespace tesra::store {
namespace {

// The category and label may carry capitals, since they are lower-cased when looked up. Keywords
// are passed on exactly as written, so a new one has to be entered in lower case to match the
// rest.
struct FileTypeRow {
    const char* category;
    const char* label;
    QStringList keywords;
};

// Keys are lower-case extensions without the dot, because extensionOf lower-cases what is looked
// up: a key written "PDF" would never be found. Two spellings of one format need a row each, as
// jpg and jpeg have.
const QHash<QString, FileTypeRow>& fileTypes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. C++ makes this first initialisation thread-safe, and later calls only read.
    static const QHash<QString, FileTypeRow> kTable{
        {QStringLiteral("123"), {"Spreadsheet", "Lotus 1-2-3", {QStringLiteral("lotus"), QStringLiteral("ibm")}}},
        {QStringLiteral("264"), {"Video", "H.264 Stream", {QStringLiteral("raw"), QStringLiteral("avc")}}},
        {QStringLiteral("3dm"),
         {"3D", "Rhino 3D", {QStringLiteral("rhino"), QStringLiteral("rhinoceros"), QStringLiteral("mcneel")}}},
        {QStringLiteral("7z"), {"Archive", "7-Zip", {QStringLiteral("seven zip"), QStringLiteral("sevenzip")}}},
        {QStringLiteral("csv"), {"Data", "CSV", {QStringLiteral("comma separated"), QStringLiteral("spreadsheet")}}},
        {QStringLiteral("dmg"),
         {"Disk Image", "Apple Disk Image", {QStringLiteral("mac disk"), QStringLiteral("apple dmg")}}},
        {QStringLiteral("docx"),
         {"Document",
          "Word",
          {QStringLiteral("microsoft word"), QStringLiteral("word document"), QStringLiteral("ooxml")}}},
        {QStringLiteral("dwg"),
         {"CAD", "AutoCAD", {QStringLiteral("drawing"), QStringLiteral("autodesk"), QStringLiteral("2d")}}},
        {QStringLiteral("eml"),
         {"Email",
          "Email Message",
          {QStringLiteral("outlook express"), QStringLiteral("rfc822"), QStringLiteral("mail")}}},
        {QStringLiteral("gguf"),
         {"AI Model", "GGUF", {QStringLiteral("llama"), QStringLiteral("llm"), QStringLiteral("quantized")}}},
        {QStringLiteral("heic"),
         {"Image", "HEIC", {QStringLiteral("iphone photo"), QStringLiteral("heif"), QStringLiteral("apple")}}},
        {QStringLiteral("ics"),
         {"Calendar",
          "iCalendar",
          {QStringLiteral("ical"), QStringLiteral("event"), QStringLiteral("appointment"), QStringLiteral("invite")}}},
        {QStringLiteral("jpeg"),
         {"Image", "JPEG", {QStringLiteral("jpg"), QStringLiteral("photo"), QStringLiteral("picture")}}},
        {QStringLiteral("jpg"), {"Image", "JPEG", {QStringLiteral("photo"), QStringLiteral("picture")}}},
        {QStringLiteral("json"), {"Config", "JSON", {QStringLiteral("javascript object notation")}}},
        {QStringLiteral("kdbx"),
         {"Security", "KeePass", {QStringLiteral("keepass database"), QStringLiteral("password vault")}}},
        {QStringLiteral("md"), {"Document", "Markdown", {QStringLiteral("readme")}}},
        {QStringLiteral("mp3"),
         {"Audio", "MP3", {QStringLiteral("mpeg audio"), QStringLiteral("music"), QStringLiteral("song")}}},
        {QStringLiteral("mp4"),
         {"Video", "MP4", {QStringLiteral("mpeg-4"), QStringLiteral("h264"), QStringLiteral("movie")}}},
        {QStringLiteral("pdf"),
         {"PDF", "PDF", {QStringLiteral("adobe"), QStringLiteral("acrobat"), QStringLiteral("portable document")}}},
        {QStringLiteral("png"), {"Image", "PNG", {QStringLiteral("transparent"), QStringLiteral("picture")}}},
        {QStringLiteral("shp"),
         {"GIS", "Shapefile", {QStringLiteral("esri"), QStringLiteral("arcgis"), QStringLiteral("vector")}}},
        {QStringLiteral("srt"), {"Subtitle", "SubRip", {QStringLiteral("captions"), QStringLiteral("cc")}}},
        {QStringLiteral("torrent"),
         {"Torrent",
          "BitTorrent",
          {QStringLiteral("utorrent"), QStringLiteral("qbittorrent"), QStringLiteral("download")}}},
        {QStringLiteral("ttf"), {"Font", "TrueType", {QStringLiteral("typeface"), QStringLiteral("apple")}}},
        {QStringLiteral("txt"), {"Document", "Text", {QStringLiteral("plain text"), QStringLiteral("notepad")}}},
        {QStringLiteral("vcf"), {"Data", "vCard / VCF", {QStringLiteral("contacts"), QStringLiteral("variant call")}}},
        {QStringLiteral("xlsx"),
         {"Spreadsheet",
          "Excel",
          {QStringLiteral("microsoft excel"), QStringLiteral("worksheet"), QStringLiteral("ooxml")}}},
        {QStringLiteral("zip"), {"Archive", "Zip", {QStringLiteral("compressed"), QStringLiteral("archive")}}},
    };
    return kTable;
}

// The text after the last dot, lower-cased; none without a dot or with a trailing one.
std::optional<QString> extensionOf(const QString& name) {
    // Only the last dot counts, so "backup.tar.ZIP" gives "zip". A leading dot counts as well:
    // ".pdf" has its dot at 0 and a size of 4, and gives "pdf".
    const qsizetype dot = name.lastIndexOf(u'.');
    // "notes." has its dot at 5 and a size of 6, so it ends here. An empty name does too, as its
    // dot index is -1.
    if (dot < 0 || dot == name.size() - 1) return std::nullopt;
    return name.mid(dot + 1).toLower();
}

} // namespace

QStringList fileTypeSearchTerms(const std::optional<QString>& fileName) {
    if (!fileName) return {};
    const auto extension = extensionOf(*fileName);
    if (!extension) return {};
    const auto it = fileTypes().constFind(*extension);
    // Both calls return the same table, which is what makes the two iterators comparable.
    if (it == fileTypes().constEnd()) return {};
    // Repeats are not removed: "a.zip" gives "archive", "zip", "compressed", "archive", because
    // the category is also one of the keywords.
    QStringList terms{QString::fromUtf8(it->category).toLower(), QString::fromUtf8(it->label).toLower()};
    // A keyword of several words, such as "comma separated", stays one entry in the list.
    terms += it->keywords;
    return terms;
}

} // namespace tesra::store
