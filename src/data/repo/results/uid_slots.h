#pragma once

#include <QString>
#include <QStringView>

#include <limits>
#include <vector>

namespace tesra::repo {

// Item uids numbered by slot, packed for an index that holds every item: the characters of all uids in one
// array and an open-addressing table from uid to slot. A QString per uid with a hash node beside it costs about
// 180 bytes for a 36-character uid, a sixth of a 256-dimension vector; packed it is about 90. Freed slots are
// reused, and the characters of removed uids are dropped once they make up half the array.
class UidSlots {
public:
    static constexpr quint32 kNone = std::numeric_limits<quint32>::max();

    [[nodiscard]] quint32 find(QStringView uid) const;
    // The uid's slot, a new one when it has none.
    quint32 insert(QStringView uid);
    // The slot the uid had, now free; kNone when it had none.
    quint32 erase(QStringView uid);
    // Empty for a free slot.
    [[nodiscard]] QStringView uidAt(quint32 slot) const;
    [[nodiscard]] bool isLive(quint32 slot) const { return m_spans[slot].offset != kNone; }

    [[nodiscard]] qsizetype size() const { return m_live; }
    // Every slot handed out so far, free ones included: the length of arrays indexed by slot.
    [[nodiscard]] size_t slotCount() const { return m_spans.size(); }
    void reserve(size_t uids, size_t chars);
    void clear();

private:
    struct Span {
        quint32 offset = kNone; // into m_chars; kNone for a free slot
        quint32 length = 0;
    };
    static constexpr quint32 kEmpty = 0;
    static constexpr quint32 kTomb = kNone;

    // The table position holding the uid's slot, else the first free position on its probe path.
    [[nodiscard]] size_t probe(QStringView uid, bool& found) const;
    void rehash(size_t capacity);
    void compactChars();

    std::vector<char16_t> m_chars;
    std::vector<Span> m_spans;    // by slot
    std::vector<quint32> m_table; // slot + 1, kEmpty or kTomb; its size a power of two
    std::vector<quint32> m_free;  // free slots
    qsizetype m_live = 0;
    size_t m_occupied = 0; // table positions not empty (tombs included)
    size_t m_garbage = 0;  // characters of removed uids
};

} // namespace tesra::repo
