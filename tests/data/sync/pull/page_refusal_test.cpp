/*
 * Runs sequences of refused page requests through PageRefusals and checks the answer to each. That
 * answer depends on the status, the error named in the body, whether a cursor was sent and what
 * was refused before, so the steps of a case share one object and run in order.
 */
#include "data/sync/pull/page_refusal.h"

#include "data/sync/api/api_response.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tesra::sync;

namespace {

ApiResponse refusal(int status, const char* error = "") {
    ApiResponse answer;
    answer.status = status;
    // The text goes between the quotes unescaped, so it must hold no quote or backslash. Without
    // one the body is left as ApiResponse makes it.
    if (*error) answer.body = QByteArray(R"({"error":")") + error + R"("})";
    return answer;
}

struct Step {
    ApiResponse answer;
    bool withCursor;
    PageRefusal want;
};

struct Case {
    const char* name;
    std::vector<Step> steps; // one walk's refusals, in order
};

TEST(PageRefusals, EachKindIsAnsweredOnceAWalkThenThePassFails) {
    const Case cases[] = {
        {"a revoked session signs out, every time",
         {{refusal(401, "session_revoked"), false, PageRefusal::signOut},
          {refusal(401, "session_revoked"), true, PageRefusal::signOut}}},
        {"a refused token is refreshed once",
         {{refusal(401, "token_expired"), true, PageRefusal::refreshToken},
          {refusal(401, "token_expired"), true, PageRefusal::fail}}},
        {"a cursor the server no longer takes starts the walk over, then leaves it for the next pass",
         {{refusal(400), true, PageRefusal::startOver}, {refusal(400), true, PageRefusal::dropCursor}}},
        {"a bad request without a cursor fails", {{refusal(400), false, PageRefusal::fail}}},
        {"the server's own failure fails", {{refusal(503), true, PageRefusal::fail}}},
        {"each kind counts on its own",
         {{refusal(400), true, PageRefusal::startOver},
          {refusal(401, "token_expired"), false, PageRefusal::refreshToken},
          {refusal(400), true, PageRefusal::dropCursor}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, because it remembers earlier refusals: the second 400 with a cursor
        // gives dropCursor even when a refused token came in between.
        PageRefusals refusals;
        for (const Step& step : c.steps)
            EXPECT_EQ(refusals.judge(step.answer, step.withCursor), step.want);
    }
}

} // namespace
