#pragma once

#include <QString>

#include <vector>

namespace tesra::store {

// The terms a page ranked without learning them, the most recent first: they are learnt between reads, the one
// met last first, as the next keystrokes most likely ask for it again. A term wanted again moves to the front;
// beyond kMost, the one waiting longest is forgotten.
class WantedQueue {
public:
    struct Wanted {
        QString term;
        std::vector<double> weights;
    };

    void want(const QString& term, const std::vector<double>& weights);
    // The term to learn next; null when none waits.
    [[nodiscard]] const Wanted* next() const { return m_wanted.empty() ? nullptr : &m_wanted.front(); }
    // The term was learnt, or found unfit to learn.
    void done(const QString& term);
    void clear() { m_wanted.clear(); }
    [[nodiscard]] bool empty() const { return m_wanted.empty(); }
    [[nodiscard]] size_t size() const { return m_wanted.size(); }

    static constexpr size_t kMost = 8;

private:
    std::vector<Wanted> m_wanted;
};

} // namespace tesra::store
