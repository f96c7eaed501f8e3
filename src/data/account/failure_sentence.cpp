/*
 * Turns an exception into text for a screen by testing its dynamic type. Account errors bring
 * their own sentence, transport and SQLite errors get a fixed one, and other exceptions show
 * what(). The logging overload wraps failureSentenceUnlogged(), and the exception_ptr overload
 * unwraps its pointer and hands over to that one.
 */
#include "data/account/failure_sentence.h"

#include "data/account/account_error.h"
#include "data/sqlite/sql_error.h"
#include "data/sync/api/transport_error.h"
#include "platform/log/app_log.h"

#include <sqlite3.h>

namespace tesra::account {

namespace {

QString storeSentence(const sql::SqlError& error) {
    // Only the listed codes get advice of their own. SQLITE_BUSY, for example, falls to the
    // default sentence.
    switch (error.code()) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("Tesra can\u2019t write to its data folder. Check that the folder and its files are "
                              "yours and not read-only.");
    case SQLITE_FULL:
        return QStringLiteral("The disk is full. Free some space, then try again.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("Tesra\u2019s database in its data folder is damaged or is not a Tesra database.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("Tesra can\u2019t open the database in its data folder.");
    case SQLITE_IOERR:
        return QStringLiteral("Tesra couldn\u2019t read or write its data folder. Check the disk, then try again.");
    default:
        return QStringLiteral("Tesra\u2019s database refused the change. Try again.");
    }
}

} // namespace

QString failureSentenceUnlogged(const std::exception& error) {
    if (const auto* account = dynamic_cast<const AccountError*>(&error)) return account->sentence();
    if (const auto* transport = dynamic_cast<const sync::ApiTransportError*>(&error)) {
        // Not sent at all: the service was reached, and asked for the pause.
        if (transport->reason() == sync::ApiTransportError::Reason::held) return kAskedToWait.toString();
        return kUnreachable.toString();
    }
    if (const auto* store = dynamic_cast<const sql::SqlError*>(&error)) return storeSentence(*store);
    return QString::fromUtf8(error.what());
}

QString failureSentence(const std::exception& error, const QString& where) {
    // Built before the log decision, because comparing it with what() is how a rewritten text is
    // recognised. An AccountError is not logged even when its sentence differs from what().
    const QString sentence = failureSentenceUnlogged(error);
    // Only a rewritten failure loses its detail on screen; keep that detail for a bug report.
    if (sentence != QString::fromUtf8(error.what()) && !dynamic_cast<const AccountError*>(&error))
        platform::appendSyncLog(where + QStringLiteral(": ") + QString::fromUtf8(error.what()),
                                QStringLiteral("failure"));
    return sentence;
}

// The pointer must not be null, as std::rethrow_exception requires. Something thrown that is not a
// std::exception has no text to show, so it yields an empty string and no log entry.
QString failureSentence(const std::exception_ptr& error, const QString& where) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return failureSentence(e, where);
    } catch (...) {
    }
    return {};
}

} // namespace tesra::account
