/*
 * Throws one failure of each kind and checks the sentence a user would see for it. Transport and
 * SQLite errors carry developer text that must be replaced, while an AccountError already holds a
 * finished sentence and passes through unchanged.
 */
#include "data/account/failure_sentence.h"

#include "data/account/account_error.h"
#include "data/sqlite/sql_error.h"
#include "data/sync/api/transport_error.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

namespace tesra::account {
namespace {

// What a screen shows for a failure: never the request line or SQLite's own words, always a sentence.
TEST(FailureSentence, DeveloperTextBecomesASentenceAndSentencesStay) {
    struct Case {
        const char* name;
        // Throws instead of returning an error, so that the handler below meets the failure with
        // its real type behind a std::exception reference.
        std::function<void()> fail;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"unreachable service",
         [] {
             throw sync::ApiTransportError(sync::ApiTransportError::Reason::network,
                                           QStringLiteral("POST /auth/v1/signup: Host auth.tesra.app not found"));
         },
         QStringLiteral("Couldn\u2019t reach the Tesra service. Check your connection.")},
        {"a pause the service asked for",
         [] {
             throw sync::ApiTransportError(sync::ApiTransportError::Reason::held,
                                           QStringLiteral("DELETE /account: not sent, the server asked for a pause "
                                                          "(60 s left)"));
         },
         QStringLiteral("The Tesra service asked Tesra to wait a while. Try again later.")},
        {"read-only data folder",
         [] {
             // The two codes are equal here; the sentence must be a fixed one and not repeat the
             // message given with them.
             throw sql::SqlError(SQLITE_READONLY, SQLITE_READONLY,
                                 QStringLiteral("attempt to write a readonly database"));
         },
         QStringLiteral("Tesra can\u2019t write to its data folder. Check that the folder and its files are yours and "
                        "not read-only.")},
        {"an account's own sentence",
         [] { throw account::AccountError(QStringLiteral("Wrong passphrase for this account.")); },
         QStringLiteral("Wrong passphrase for this account.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
            // FAIL() records the failure and returns from the test instead of throwing, so the
            // handler below cannot swallow it.
            FAIL() << "no failure";
        } catch (const std::exception& e) {
            EXPECT_EQ(failureSentence(e, QStringLiteral("test")), c.shown);
            // The overload for an exception pointer must agree with the one above.
            // std::current_exception() gives the failure only while it is being handled, so the
            // call belongs inside the handler.
            EXPECT_EQ(failureSentence(std::current_exception(), QStringLiteral("test")), c.shown);
        }
    }
}

} // namespace
} // namespace tesra::account
