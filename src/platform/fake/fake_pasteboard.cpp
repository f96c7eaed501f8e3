/*
 * Plays the system pasteboard from a table of flavours held in memory. A read walks the wanted
 * types in order, and the first one on offer settles it, even when that flavour is given up for
 * time or size; later types are not tried then.
 */
#include "platform/fake/fake_pasteboard.h"

#include <QCoroTimer>
#include <QTimer>

namespace tesra::platform {

void FakePasteboard::copy(const QHash<QString, QByteArray>& flavours) {
    m_offered.clear();
    for (auto it = flavours.begin(); it != flavours.end(); ++it)
        offer(it.key(), it.value());
    // Sent once and last, so a watcher that reads at once finds the complete new copy.
    emit changed();
}

void FakePasteboard::offer(const QString& type, QByteArray bytes, std::chrono::milliseconds delay) {
    m_offered.insert(type, Offer{.bytes = std::move(bytes), .delay = delay});
}

bool FakePasteboard::wasRead(const QString& type) const {
    return std::any_of(m_reads.begin(), m_reads.end(), [&](const Read& read) { return read.types.contains(type); });
}

QCoro::Task<std::optional<PasteboardFlavour>>
FakePasteboard::readFirst(QStringList types, std::chrono::milliseconds limit, Patience patience) {
    m_reads.append(Read{.types = types, .limit = limit, .patience = patience});
    for (const QString& type : types) {
        const auto found = m_offered.constFind(type);
        if (found == m_offered.constEnd()) continue;
        // Copied because the test may replace the offers while this read waits.
        const Offer offer = *found;
        // Answers on a later turn of the event loop, as a real owner does.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(std::min(offer.delay, limit));
        co_await timer;
        if (offer.delay > limit) co_return PasteboardFlavour{.type = type, .bytes = {}, .givenUp = true};
        // A value of exactly the longest size still passes.
        if (m_longest && offer.bytes.size() > *m_longest) {
            co_return PasteboardFlavour{
                .type = type, .bytes = {}, .givenUp = true, .replaced = false, .tooLarge = true};
        }
        co_return PasteboardFlavour{.type = type, .bytes = offer.bytes};
    }
    co_return std::nullopt;
}

} // namespace tesra::platform
