#pragma once

#include <QStringList>

#include <functional>

namespace tesra::store {
class TesraDb;
}

namespace tesra::repo {

// What the demo seed needs of the repository.
struct DemoSeedContext {
    // None before the store opened.
    std::function<store::TesraDb*()> store;
    // Captures a text the way a copy would, so the samples are tagged like any item.
    std::function<void(const QString& text)> captureText;
    // The result window reads the store again.
    std::function<void()> refresh;
    std::function<void()> notify;
};

// Five sample items for someone exploring Tesra before signing in, and which items they are, so binding an
// account removes exactly those.
class DemoSeed {
public:
    explicit DemoSeed(DemoSeedContext context) : m_ctx(std::move(context)) {}

    [[nodiscard]] static const QStringList& texts();

    // Nothing when the store holds any item besides those held from a previous account.
    void seedIfEmpty();
    // Binding an account session removes the samples (no remote delete is queued for them).
    void purge();
    // The samples were deleted another way (clearing the history).
    void forget(const QStringList& uids);

    [[nodiscard]] bool active() const { return !m_uids.isEmpty(); }
    [[nodiscard]] const QStringList& uids() const { return m_uids; }

private:
    DemoSeedContext m_ctx;
    QStringList m_uids;
};

} // namespace tesra::repo
