#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <optional>
#include <random>

namespace tesra::fake {

// What goes wrong with one request.
enum class FaultKind {
    status,        // answered with `status`, `body` and `retryAfter`; the request is not carried out; the only kind a
                   // socket upgrade takes
    dropBefore,    // the connection closes before any answer; not carried out
    dropMidBody,   // carried out, then the answer breaks off in the middle of its body
    slow,          // carried out and answered after `delay`
    hang,          // never answered; the connection stays open
    truncatedBody, // carried out; the body is cut in half (a complete HTTP answer holding broken JSON)
    malformedBody, // carried out; answered 200 with a body that is not JSON
    redirect,      // answered 302 to `location`; not carried out
    held,          // carried out; the answer waits for FakeAccountServer::releaseHeld()
    staleCursor,   // carried out; a page's "next_cursor" is the cursor the request carried (none: as it was)
    freshCursor,   // answered 200 with a page of no items whose "next_cursor" was never handed out before
};

struct Fault {
    FaultKind kind = FaultKind::status;
    int status = 503;
    QByteArray body;
    std::chrono::milliseconds delay{0};
    QByteArray location;
    QByteArray retryAfter; // sent as "Retry-After" when not empty

    // Whether the account changes before the answer goes wrong.
    [[nodiscard]] bool carriedOut() const {
        return kind == FaultKind::dropMidBody || kind == FaultKind::slow || kind == FaultKind::truncatedBody ||
               kind == FaultKind::malformedBody || kind == FaultKind::held || kind == FaultKind::staleCursor;
    }
};

// A fault for the requests whose "METHOD /path" (path below the base path, without query) matches `route`,
// for `times` of them (negative: every one) once `after` matching ones went through untouched.
struct FaultRule {
    QRegularExpression route;
    Fault fault;
    int times = 1;
    int after = 0;
};

// Faults a share of the requests chosen by a seeded generator, so a failing run can be replayed.
struct FaultPlan {
    quint64 seed = 1;
    double ratio = 1.0 / 3.0;
    QList<Fault> faults; // one is drawn for each faulted request
    QRegularExpression route{QStringLiteral(".*")};
};

// The generator state of a running plan.
class FaultDice {
public:
    explicit FaultDice(FaultPlan plan) : m_plan(std::move(plan)), m_rng(m_plan.seed) {}
    [[nodiscard]] std::optional<Fault> roll(const QString& methodAndPath) {
        if (m_plan.faults.isEmpty() || !m_plan.route.match(methodAndPath).hasMatch()) return std::nullopt;
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        if (chance(m_rng) >= m_plan.ratio) return std::nullopt;
        std::uniform_int_distribution<qsizetype> pick(0, m_plan.faults.size() - 1);
        return m_plan.faults[pick(m_rng)];
    }

private:
    FaultPlan m_plan;
    std::mt19937_64 m_rng;
};

} // namespace tesra::fake
