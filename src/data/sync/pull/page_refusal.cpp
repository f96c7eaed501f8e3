#include "data/sync/pull/page_refusal.h"

#include "data/sync/api/api_response.h"

namespace tesra::sync {

PageRefusal PageRefusals::judge(const ApiResponse& answer, bool withCursor) {
    if (answer.status == 401 && answer.hasErrorCode(QStringLiteral("session_revoked"))) return PageRefusal::signOut;
    if (answer.status == 401 && !m_refreshed) {
        m_refreshed = true;
        return PageRefusal::refreshToken;
    }
    // A cursor the server no longer takes (it expired, or the server was replaced) would be asked for again on
    // every pass: the walk starts over from its "since" instead.
    if (answer.status == 400 && withCursor) {
        if (m_restarted) return PageRefusal::dropCursor;
        m_restarted = true;
        return PageRefusal::startOver;
    }
    return PageRefusal::fail;
}

} // namespace tesra::sync
