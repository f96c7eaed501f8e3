/*
 * Fills in the service's addresses from macros fixed at compile time, then lets the environment
 * replace some of them.
 */
#include "data/account/account_endpoints.h"

namespace tesra::account {

AccountEndpoints AccountEndpoints::built() {
    return {.apiBase = QStringLiteral(TESRA_API_BASE_URL),
            .auth = {.base = QStringLiteral(TESRA_AUTH_BASE_URL),
                     .publishableKey = QStringLiteral(TESRA_AUTH_PUBLISHABLE_KEY),
                     .passwordResetPage = QStringLiteral(TESRA_PASSWORD_RESET_URL)},
            .webPairingPage = QStringLiteral(TESRA_WEB_PAIRING_URL)};
}

// Starts from the build's values, so the password-reset and web pairing pages stay as built
// whatever the environment holds.
AccountEndpoints AccountEndpoints::fromEnvironment(const QProcessEnvironment& environment) {
    AccountEndpoints endpoints = built();
    const auto override = [&](const char* name, QString& value) {
        const QString set = environment.value(QString::fromLatin1(name));
        // An unset variable reads as an empty string, so unset and empty both keep the build's
        // value.
        if (!set.isEmpty()) value = set;
    };
    override("TESRA_API_BASE", endpoints.apiBase);
    override("TESRA_AUTH_BASE", endpoints.auth.base);
    override("TESRA_AUTH_KEY", endpoints.auth.publishableKey);
    return endpoints;
}

} // namespace tesra::account
