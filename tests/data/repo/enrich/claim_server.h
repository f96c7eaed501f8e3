#pragma once

#include "support/loopback_http_server.h"

namespace tesra::test {

// The account API's AI work claims: by default nothing is granted and nothing is done.
class ClaimServer : public LoopbackHttpServer {
public:
    ClaimServer() { body = R"({"granted":[],"done":[]})"; }
    [[nodiscard]] QString baseUrl() const { return root(); }
};

} // namespace tesra::test
