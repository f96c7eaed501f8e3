/*
 * Words the voice download notes for three cases: size unknown, nothing to fetch, and a size in
 * megabytes.
 */
#include "ui/text/model_download_text.h"

#include <algorithm>
#include <cmath>

namespace tesra::ui {
namespace {

// Whole megabytes as a download dialog counts them (10^6 bytes), never "0 MB" for a download that happens.
qint64 megabytes(qint64 bytes) { return std::max<qint64>(1, std::llround(double(bytes) / 1e6)); }

} // namespace

// The empty case must come first, since the later lines dereference `bytes`. Zero needs its own
// sentence because `megabytes` returns at least 1: 400,000 bytes reads as 1 MB, and so would 0.
QString voiceSetupNote(std::optional<qint64> bytes) {
    const QString off = QStringLiteral("Off until you turn it on. ");
    if (!bytes) return off + QStringLiteral("Downloads its models once during first setup.");
    if (*bytes == 0) return off + QStringLiteral("Its models come with Tesra: nothing is downloaded.");
    return off + QStringLiteral("Downloads %1 MB of models once during first setup.").arg(megabytes(*bytes));
}

QString voiceOfferDownloadNote(std::optional<qint64> bytes) {
    if (!bytes) return QStringLiteral("Turning it on downloads its models once.");
    if (*bytes == 0) return QStringLiteral("Its models come with Tesra, so turning it on downloads nothing.");
    // 1,600,000 bytes rounds to "about 2 MB".
    return QStringLiteral("Turning it on downloads about %1 MB of models once.").arg(megabytes(*bytes));
}

} // namespace tesra::ui
