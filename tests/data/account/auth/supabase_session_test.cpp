/*
 * Checks how a token answer in JSON becomes a session, given the time it was read. Optional fields
 * may be missing or null and get defaults, while a field of the wrong type makes the whole read
 * fail. Expiries come out in whole seconds although the clock is in milliseconds.
 */
#include "data/account/auth/supabase_session.h"

#include <gtest/gtest.h>

using namespace tesra;
using account::SupabaseSession;

namespace {

// The extra 900 ms expose rounding: cut to seconds this is 1,700,000,000, but rounded it would be
// 1,700,000,001 and the relative expiries below would be one too high.
constexpr qint64 kNowMs = 1'700'000'000'900; // 1,700,000,000.9 s

json::Object parsed(const char* text) { return json::parse(QByteArray(text)).toObject(); }

TEST(SupabaseSessionTest, ReadsTokenAnswers) {
    struct Case {
        const char* answer;
        SupabaseSession expected;
    };
    // Fractions are cut and not rounded: a lifetime of 59.99 counts as 59 and gives 1,700,000,059.
    const Case cases[] = {
        // The relative lifetime counts from the whole second the answer was read in.
        {R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{"id":"u1","email":"ann@example.com"}})",
         {"a", "r", 1'700'003'600, "u1", QStringLiteral("ann@example.com")}},
        // The absolute expiry wins and is cut to a whole number.
        {R"({"access_token":"a","expires_at":1700000123.7,"expires_in":60,"user":{"id":"u1"}})",
         {"a", "", 1'700'000'123, "u1", std::nullopt}},
        // Neither: an hour.
        {R"({"access_token":"a"})", {"a", "", 1'700'003'600, "", std::nullopt}},
        // Nulls count as absent.
        {R"({"access_token":"a","refresh_token":null,"expires_at":null,"expires_in":null,"user":null})",
         {"a", "", 1'700'003'600, "", std::nullopt}},
        {R"({"access_token":"a","expires_in":59.99,"user":{"email":"bo@example.com"}})",
         {"a", "", 1'700'000'059, "", QStringLiteral("bo@example.com")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(SupabaseSession::fromJson(parsed(c.answer), kNowMs), c.expected);
    }
}

TEST(SupabaseSessionTest, AFieldOfTheWrongTypeFailsTheRead) {
    // The first answer has no access token at all, which fails the same way as one of the wrong
    // type; it is the one field without a default.
    for (const char* answer :
         {R"({"refresh_token":"r"})", R"({"access_token":7})", R"({"access_token":"a","refresh_token":["r"]})",
          R"({"access_token":"a","expires_in":"60"})", R"({"access_token":"a","user":"u1"})",
          R"({"access_token":"a","user":{"id":12}})"}) {
        SCOPED_TRACE(answer);
        EXPECT_THROW((void)SupabaseSession::fromJson(parsed(answer), kNowMs), json::TypeError);
    }
}

} // namespace
