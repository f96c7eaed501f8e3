// A vault export folder someone else may have written: vault.json and one file in its blobs folder go through
// the real import into a fresh store. Whatever the entries say, every entry is counted once, and the import
// writes nothing outside the blob folder it was given.
#include "data/backup/blob_sources.h"
#include "data/backup/item_importer.h"
#include "data/blobs/blob_folder.h"
#include "data/store/tesra_db.h"
#include "fuzz_input.h"
#include "util/json/json_value.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace tesra;

bool tryWrite(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void write(const QString& path, const QByteArray& bytes) {
    if (!tryWrite(path, bytes)) std::abort();
}

QStringList filesUnder(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(root).relativeFilePath(it.next()));
    out.sort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return -1;
    const QList<QByteArray> parts = fuzz::fields(data, size, 3);
    QTemporaryDir root;
    const QString exportDir = root.filePath(QStringLiteral("export"));
    const QString blobDir = root.filePath(QStringLiteral("store/blobs"));
    QDir().mkpath(exportDir + QStringLiteral("/blobs"));
    QDir().mkpath(blobDir);
    write(exportDir + QStringLiteral("/vault.json"), parts[0]);
    const QString name = QString::fromUtf8(parts[1]);
    // A name the file system refuses (longer than it allows) is no folder anyone could hand us.
    if (!name.isEmpty() && !name.contains(u'/') && name != u"." && name != u".." && !name.contains(QChar(0)) &&
        !tryWrite(exportDir + QStringLiteral("/blobs/") + name, parts[2]))
        return -1;
    const QStringList before = filesUnder(root.path());

    // What the import checks before it starts.
    const std::optional<json::Value> vault = json::tryParse(parts[0]);
    if (!vault || !vault->isObject()) return 0;
    const json::Value* items = vault->toObject().find(QStringLiteral("items"));
    if (!items || !items->isArray()) return 0;

    store::TesraDb db = store::TesraDb::memory();
    blobs::BlobFolder blobs(blobDir);
    backup::ExportBlobSource source(exportDir + QStringLiteral("/blobs"), blobs);
    backup::ItemImporter importer(db, blobs, false);
    const backup::ImportRecord record = fuzz::finished(importer.run(items->toArray(), source, {}));
    if (record.imported + record.skipped + record.failed != items->toArray().size())
        fuzz::fail("an import that does not count every entry once", QString::fromUtf8(parts[0]));
    for (const QString& file : filesUnder(root.path()))
        if (!before.contains(file) && !file.startsWith(QLatin1String("store/blobs/")))
            fuzz::fail("an import wrote outside its blob folder", file);
    return 0;
}
