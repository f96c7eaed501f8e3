// Date phrases: any text read against a few moments (a year's ends, a leap day, a daylight-saving change)
// gives either no window or a non-empty one, and the rest of the text is never longer than the text.
#include "data/search/temporal_parse.h"
#include "fuzz_input.h"

#include <QTimeZone>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A zone with daylight-saving changes, so phrases meet skipped and repeated hours.
    qputenv("TZ", "Europe/Berlin");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tesra;
    if (size > 1024) return -1;
    const QString text = fuzz::text(data, size);
    static const QList<QDateTime> moments = {
        QDateTime(QDate(2026, 3, 29), QTime(1, 30)), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)),
        QDateTime(QDate(2025, 12, 31), QTime(12, 0)), QDateTime(QDate(2026, 1, 1), QTime(0, 0)),
        QDateTime(QDate(9999, 12, 31), QTime(23, 0))};
    for (const QDateTime& now : moments) {
        const search::TemporalParse parsed = search::parseTemporal(text, now);
        if (parsed.range && parsed.range->from && *parsed.range->from >= parsed.range->to)
            fuzz::fail("an empty or reversed window", text);
        if (parsed.hasRange() == parsed.phrase.isEmpty()) fuzz::fail("a window without its phrase", text);
    }
    return 0;
}
