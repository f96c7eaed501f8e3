#pragma once

#include "data/account/auth/supabase_auth.h"

#include <QProcessEnvironment>
#include <QString>

namespace tesra::account {

// Where the hosted service lives: settings of the build (CMake cache variables), of which the program lets
// TESRA_API_BASE, TESRA_AUTH_BASE and TESRA_AUTH_KEY stand in for the first three at start, so a build can
// be pointed at a staging or local service without rebuilding. Classes take these as arguments; nothing
// reads them behind a caller's back.
struct AccountEndpoints {
    QString apiBase;        // the hosted account API
    AuthService auth;       // the authentication service, its publishable key and the password-reset page
    QString webPairingPage; // the web page that pairs a browser with this desktop

    // The build's values.
    [[nodiscard]] static AccountEndpoints built();
    // The build's values with the environment's overrides (a variable that is set and not empty).
    [[nodiscard]] static AccountEndpoints
    fromEnvironment(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
};

} // namespace tesra::account
