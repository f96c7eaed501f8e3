#pragma once

#include "platform/clipboard/pasteboard.h"

#include <QHash>
#include <QList>

#include <optional>

namespace tesra::platform {

// A scriptable pasteboard for tests: each offered flavour answers after its own delay, and a read whose limit
// is shorter than that delay is given up (decided by the numbers, not by a race, so tests are steady), as is a value
// longer than the longest set. Every read is recorded.
class FakePasteboard final : public Pasteboard {
    Q_OBJECT
public:
    struct Read {
        QStringList types;
        std::chrono::milliseconds limit;
        Patience patience = Patience::whole;
    };

    // Replaces everything offered, as a new copy does, and tells the watchers.
    void copy(const QHash<QString, QByteArray>& flavours);
    // Offers (or replaces) one flavour without telling anyone, answering after `delay`.
    void offer(const QString& type, QByteArray bytes, std::chrono::milliseconds delay = {});
    void clear() { m_offered.clear(); }

    [[nodiscard]] const QList<Read>& reads() const { return m_reads; }
    [[nodiscard]] bool wasRead(const QString& type) const;
    [[nodiscard]] bool readsPaused() const { return m_readsPaused; }
    [[nodiscard]] std::optional<qint64> longestValue() const { return m_longest; }

    QCoro::Task<std::optional<PasteboardFlavour>> readFirst(QStringList types, std::chrono::milliseconds limit,
                                                            Patience patience) override;
    void pauseReadsOnEachChange(bool paused) override { m_readsPaused = paused; }
    void setLongestValue(qint64 bytes) override { m_longest = bytes; }

private:
    struct Offer {
        QByteArray bytes;
        std::chrono::milliseconds delay{0};
    };
    QHash<QString, Offer> m_offered;
    QList<Read> m_reads;
    bool m_readsPaused = false;
    std::optional<qint64> m_longest;
};

} // namespace tesra::platform
