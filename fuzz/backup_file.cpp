// Backup files from outside: a file opens with its passphrase or fails with one of the reader's own errors,
// never a crash or an allocation beyond its size, and every record it indexes reads or fails the same way.
// The golden backup of the seed corpus opens with this passphrase, so mutations reach the manifest and the
// records behind the slow key derivation.
#include "crypto/backup/backup_file_reader.h"
#include "crypto/backup/backup_format_exception.h"
#include "fuzz_input.h"

#include <QBuffer>
#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    return 0;
}

// Large enough for a run of zeros that a walk over nameless records would take half a minute on (scripts/fuzz runs
// this harness with the same -max_len and a per-input timeout, so such an input fails it).
constexpr size_t kLargestInput = size_t(64) << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tesra;
    if (size > kLargestInput) return -1;
    auto device = std::make_unique<QBuffer>();
    // Read in place: copying tens of megabytes would count against the input's time limit, not the reader.
    device->setData(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    device->open(QIODevice::ReadOnly);
    try {
        crypto::BackupFileReader reader =
            fuzz::finished(crypto::BackupFileReader::open(std::move(device), QStringLiteral("golden tide lantern 42")));
        const json::Value items = reader.manifest().value(QStringLiteral("items"));
        for (const json::Value& item : items.isArray() ? items.toArray() : json::Array()) {
            const json::Value key = item.isObject() ? item.toObject().value(QStringLiteral("blob_key")) : json::Value();
            if (!key.isString()) continue;
            try {
                (void)reader.blobNow(key.toString());
            } catch (const crypto::BackupFormatException&) {
            }
        }
        fuzz::finished(reader.close());
    } catch (const crypto::BackupFormatException&) {
    } catch (const crypto::BackupWrongPassphrase&) {
    } catch (const crypto::BackupIoError&) {
    }
    return 0;
}
