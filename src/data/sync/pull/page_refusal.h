#pragma once

namespace tesra::sync {

struct ApiResponse;

// What a walk does when the server answers a page with anything but 200.
enum class PageRefusal {
    signOut,      // 401 for a revoked session: nothing is sent until the next sign-in
    refreshToken, // 401 otherwise: the token is refreshed once and the page asked for again
    startOver,    // 400 for a page with a cursor: the walk starts again from its "since" at once
    dropCursor,   // the same a second time: the walk starts again from its "since" at a later pass
    fail,         // anything else, or a refusal already answered: the pass fails and backs off
};

// The refusal policy of one walk's pass. Each kind of refusal is answered once a pass: a second refusal of the kind
// ends the pass, so a server that keeps refusing sees one request per retry, not a loop.
class PageRefusals {
public:
    // `withCursor`: the refused page was asked for with a cursor.
    [[nodiscard]] PageRefusal judge(const ApiResponse& answer, bool withCursor);

private:
    bool m_refreshed = false;
    bool m_restarted = false;
};

} // namespace tesra::sync
