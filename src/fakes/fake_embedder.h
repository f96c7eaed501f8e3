#pragma once

#include "data/repo/results/embedder.h"

#include <QCoroSignal>
#include <QHash>
#include <QObject>
#include <QSet>

#include <cmath>

namespace tesra::repo {

// An in-process embedder for tests and benchmarks. A query answers its scripted vector, else (with a
// dimension set) a unit vector derived from its text, else none. A held query waits until it is released,
// so tests can finish a newer query first.
class FakeEmbedder final : public QObject, public Embedder {
    Q_OBJECT
public:
    explicit FakeEmbedder(int dimension = 0) : m_dimension(dimension) {}

    void script(const QString& query, QList<double> vector) { m_scripted.insert(query, std::move(vector)); }
    void hold(const QString& query) { m_held.insert(query); }
    void release(const QString& query) {
        m_held.remove(query);
        Q_EMIT released();
    }
    [[nodiscard]] const QStringList& asked() const { return m_asked; }

    [[nodiscard]] QCoro::Task<std::optional<QList<double>>> embedQuery(QString query) override {
        m_asked.append(query);
        while (m_held.contains(query))
            co_await qCoro(this, &FakeEmbedder::released);
        if (const auto found = m_scripted.constFind(query); found != m_scripted.constEnd()) co_return *found;
        if (m_dimension <= 0) co_return std::nullopt;
        co_return derived(query, m_dimension);
    }

    // A unit vector that depends only on the text: the same query always lands on the same point.
    [[nodiscard]] static QList<double> derived(const QString& text, int dimension) {
        quint64 state = qHash(text, 7) | 1;
        QList<double> vector(dimension);
        double norm = 0;
        for (double& component : vector) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            component = double(state % 20'001) / 10'000.0 - 1.0;
            norm += component * component;
        }
        for (double& component : vector)
            component /= std::sqrt(norm);
        return vector;
    }

    Q_SIGNAL void released();

private:
    int m_dimension;
    QHash<QString, QList<double>> m_scripted;
    QSet<QString> m_held;
    QStringList m_asked;
};

} // namespace tesra::repo
