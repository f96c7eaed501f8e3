#pragma once

#include "support/loopback_http_server.h"

namespace tesra::test {

// The account API's blob endpoint, served under "/api/" so the base URL carries a path of its own.
class BlobServer : public LoopbackHttpServer {
public:
    BlobServer() { contentType = "application/octet-stream"; }
    [[nodiscard]] QString baseUrl() const { return root() + QStringLiteral("/api/"); }
};

} // namespace tesra::test
