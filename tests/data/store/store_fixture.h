#pragma once

#include "data/sqlite/statement.h"
#include "data/store/tesra_db.h"
#include "models/tesra.h"

#include <gtest/gtest.h>

#include <QString>

namespace tesra::store::test {

inline constexpr qint64 kNow = 1'700'000'000; // a fixed "now" in epoch seconds

// A text item created `age` seconds before kNow.
inline models::Tesra textItem(const QString& uid, const QString& content, qint64 age = 0) {
    models::Tesra item;
    item.uid = uid;
    item.createdAt = kNow - age;
    item.updatedAt = kNow - age;
    item.content = content;
    item.byteSize = content.toUtf8().size();
    return item;
}

// A fresh in-memory store per test, with small helpers to look at raw rows.
class StoreTest : public testing::Test {
protected:
    TesraDb db = TesraDb::memory();

    qint64 scalar(const QString& sql) {
        sql::Statement st = db.connection().prepare(sql);
        return st.step() ? st.int64(0) : -1;
    }
    std::optional<QString> text(const QString& sql) {
        sql::Statement st = db.connection().prepare(sql);
        return st.step() ? st.optText(0) : std::nullopt;
    }
    QStringList column(const QString& sql) {
        sql::Statement st = db.connection().prepare(sql);
        QStringList values;
        while (st.step())
            values << st.text(0);
        return values;
    }
    // Makes every statement matching `event` on `table` fail, to prove a transaction leaves nothing behind.
    void failOn(const QString& event, const QString& table, const QString& when = QStringLiteral("1")) {
        db.connection().exec(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE %2 ON %1 WHEN %3 BEGIN "
                                            "SELECT RAISE(ABORT, 'injected'); END")
                                 .arg(table, event, when));
    }
    // The queue without the versions the outbox tells its rounds apart by.
    QList<PendingOp> queued() {
        QList<PendingOp> ops = db.pendingOps();
        for (PendingOp& op : ops)
            op.version = 0;
        return ops;
    }
    qint64 indexRows(const QString& uid) {
        return scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM tesras_fts WHERE uid = '%1') + "
                                     "(SELECT COUNT(*) FROM tesras_tri WHERE uid = '%1')")
                          .arg(uid));
    }
};

} // namespace tesra::store::test
