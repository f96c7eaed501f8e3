#pragma once

#include "data/sqlite/database.h"
#include "data/store/tesra_db.h"
#include "models/tesra.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace tesra::search::test {

inline constexpr qint64 kNow = 1'700'000'000; // a fixed "now" in epoch seconds
inline constexpr qint64 kDay = 86'400;

// A text item created `days` days before kNow.
inline models::Tesra item(const QString& uid, const QString& content, qint64 days = 0) {
    models::Tesra tesra;
    tesra.uid = uid;
    tesra.createdAt = kNow - days * kDay;
    tesra.updatedAt = tesra.createdAt;
    tesra.content = content;
    tesra.byteSize = content.toUtf8().size();
    return tesra;
}

inline QStringList uidsOf(const QList<models::Tesra>& items) {
    QStringList uids;
    for (const models::Tesra& tesra : items)
        uids << tesra.uid;
    return uids;
}

// A fresh in-memory store per test.
class SearchTest : public testing::Test {
protected:
    store::TesraDb db = store::TesraDb::memory();

    void add(const models::Tesra& tesra) { db.upsert(tesra); }
    void exec(const char* sql) { db.connection().exec(QString::fromUtf8(sql)); }
};

} // namespace tesra::search::test
