/*
 * Maps uids to small slot numbers that stay fixed while the uid is present. A lookup hashes the
 * uid, walks the table from that position and compares characters through the slot's span. Erasing
 * leaves a tomb in the table, a free slot and unused characters behind; later inserts reuse the
 * slot, a rehash sweeps the tombs and a compaction drops the characters.
 */
#include "data/repo/results/uid_slots.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>

namespace tesra::repo {

QStringView UidSlots::uidAt(quint32 slot) const {
    const Span span = m_spans[slot];
    if (span.offset == kNone) return {};
    return QStringView(m_chars.data() + span.offset, qsizetype(span.length));
}

size_t UidSlots::probe(QStringView uid, bool& found) const {
    found = false;
    // The mask stands in for a modulo only because the table size is a power of two.
    const size_t mask = m_table.size() - 1;
    size_t firstTomb = kNone;
    for (size_t at = qHash(uid) & mask;; at = (at + 1) & mask) {
        const quint32 entry = m_table[at];
        // Only a match or an empty position ends the walk, so the table must hold at least one
        // empty position. The earliest tomb is preferred for an insert, but only once the uid is
        // known to be absent.
        if (entry == kEmpty) return firstTomb != kNone ? firstTomb : at;
        if (entry == kTomb) {
            if (firstTomb == kNone) firstTomb = at;
        } else if (uidAt(entry - 1) == uid) {
            found = true;
            return at;
        }
    }
}

quint32 UidSlots::find(QStringView uid) const {
    if (m_table.empty()) return kNone;
    bool found = false;
    const size_t at = probe(uid, found);
    return found ? m_table[at] - 1 : kNone;
}

quint32 UidSlots::insert(QStringView uid) {
    // At most half the table in use (tombs count), so probe paths stay short and always end.
    if ((m_occupied + 1) * 2 > m_table.size()) rehash(std::max<size_t>(16, std::bit_ceil(size_t(m_live + 1) * 4)));
    bool found = false;
    const size_t at = probe(uid, found);
    if (found) return m_table[at] - 1;

    if (m_chars.size() + size_t(uid.size()) > m_chars.capacity())
        m_chars.reserve(m_chars.size() + m_chars.size() / 8 + size_t(uid.size()) * 64);
    const Span span{quint32(m_chars.size()), quint32(uid.size())};
    // The uid must not be a view into m_chars itself, since growing the array would free the
    // characters being read.
    m_chars.insert(m_chars.end(), uid.utf16(), uid.utf16() + uid.size());
    quint32 slot = 0;
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
        m_spans[slot] = span;
    } else {
        slot = quint32(m_spans.size());
        m_spans.push_back(span);
    }
    // A reused tomb is already counted as occupied.
    if (m_table[at] == kEmpty) ++m_occupied;
    m_table[at] = slot + 1;
    ++m_live;
    return slot;
}

quint32 UidSlots::erase(QStringView uid) {
    if (m_table.empty()) return kNone;
    bool found = false;
    const size_t at = probe(uid, found);
    if (!found) return kNone;
    const quint32 slot = m_table[at] - 1;
    // An empty mark here would cut the probe path of uids stored further along, and find would
    // miss them.
    m_table[at] = kTomb;
    m_garbage += m_spans[slot].length;
    m_spans[slot] = Span{};
    m_free.push_back(slot);
    --m_live;
    if (m_garbage > 4'096 && m_garbage * 2 > m_chars.size()) compactChars();
    return slot;
}

// Slots keep their numbers, so arrays that callers index by slot stay valid.
void UidSlots::rehash(size_t capacity) {
    m_table.assign(capacity, kEmpty);
    m_occupied = 0;
    for (quint32 slot = 0; slot < m_spans.size(); ++slot) {
        if (!isLive(slot)) continue;
        bool found = false;
        m_table[probe(uidAt(slot), found)] = slot + 1;
        ++m_occupied;
    }
}

// Moves the characters and rewrites the offsets only; the table holds slots and needs no change.
// Views handed out by uidAt before this are left dangling.
void UidSlots::compactChars() {
    std::vector<char16_t> packed;
    packed.reserve(m_chars.size() - m_garbage);
    for (Span& span : m_spans) {
        if (span.offset == kNone) continue;
        const auto begin = m_chars.begin() + span.offset;
        span.offset = quint32(packed.size());
        packed.insert(packed.end(), begin, begin + span.length);
    }
    m_chars = std::move(packed);
    m_garbage = 0;
}

void UidSlots::reserve(size_t uids, size_t chars) {
    m_chars.reserve(m_chars.size() + chars);
    m_spans.reserve(m_spans.size() + uids);
    // For 1,000 uids in an empty table this gives bit_ceil(2001), or 2,048, which takes them all
    // without a rehash in insert.
    const size_t wanted = std::bit_ceil((size_t(m_live) + uids) * 2 + 1);
    if (wanted > m_table.size()) rehash(wanted);
}

void UidSlots::clear() { *this = UidSlots(); }

} // namespace tesra::repo
