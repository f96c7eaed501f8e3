#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace tesra::sync {

// No answer came: the connection failed, TLS did not verify, the deadline passed, the request was aborted,
// or it was never sent because its credentials may not travel to that address or the server asked for a pause
// that has not ended. The text names what happened, never a token.
class ApiTransportError : public std::runtime_error {
public:
    enum class Reason { network, timeout, aborted, refusedLocally, held };

    ApiTransportError(Reason reason, const QString& message, std::optional<int> heldBy = std::nullopt)
        : std::runtime_error(message.toStdString()), m_reason(reason), m_heldBy(heldBy) {}

    [[nodiscard]] Reason reason() const { return m_reason; }
    [[nodiscard]] bool timedOut() const { return m_reason == Reason::timeout; }
    // Held: the status of the answer that asked for the pause still in force (429 or 503).
    [[nodiscard]] std::optional<int> heldBy() const { return m_heldBy; }

private:
    Reason m_reason;
    std::optional<int> m_heldBy;
};

} // namespace tesra::sync
