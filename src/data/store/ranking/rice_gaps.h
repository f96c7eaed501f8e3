#pragma once

#include <QtGlobal>

#include <algorithm>
#include <bit>

namespace tesra::store {

// Ascending rows kept as the gaps between them in Golomb-Rice code: a gap's bits above the lowest `b` in unary,
// then those `b` bits as they are. With b near log2 of the mean gap (k rows spread over n rowids: log2(n / k)) a
// row takes about b + 2 bits, where whole bytes of 7 bits took 8 or 16 for most gaps.
[[nodiscard]] inline int riceBits(quint64 span, quint64 rows) {
    if (rows == 0 || span <= rows) return 0;
    return int(std::bit_width(span / rows)) - 1;
}

// Appends bits to a container of 64-bit words, lowest bit first.
template <typename Words>
class RiceWriter {
public:
    explicit RiceWriter(Words& words) : m_words(words) {}

    [[nodiscard]] quint64 position() const { return m_at; }

    void gap(quint64 gap, int b) {
        for (quint64 high = gap >> b; high > 0;) {
            const int run = int(std::min<quint64>(high, 32));
            bits((quint64(1) << run) - 1, run);
            high -= quint64(run);
        }
        bits(0, 1);
        bits(gap, b);
    }

private:
    // The lowest `count` (at most 32) bits of value.
    void bits(quint64 value, int count) {
        if (count == 0) return;
        value &= (quint64(1) << count) - 1;
        const int at = int(m_at & 63);
        if (at == 0) m_words.push_back(0);
        m_words.back() |= value << at;
        if (at + count > 64) m_words.push_back(value >> (64 - at));
        m_at += quint64(count);
    }

    Words& m_words;
    quint64 m_at = 0;
};

// Reads what a RiceWriter wrote, from a bit position on.
class RiceReader {
public:
    RiceReader(const quint64* words, quint64 at) : m_words(words), m_at(at) {}

    [[nodiscard]] quint64 position() const { return m_at; }

    [[nodiscard]] quint64 gap(int b) {
        quint64 high = 0;
        for (;;) {
            const int at = int(m_at & 63);
            // Shifted in from above: zeros, so the run of ones stops within the word's bits left.
            const int ones = std::countr_one(m_words[m_at >> 6] >> at);
            if (ones < 64 - at) {
                high += quint64(ones);
                m_at += quint64(ones) + 1;
                break;
            }
            high += quint64(64 - at);
            m_at += quint64(64 - at);
        }
        return (high << b) | bits(b);
    }

private:
    quint64 bits(int count) {
        if (count == 0) return 0;
        const int at = int(m_at & 63);
        quint64 value = m_words[m_at >> 6] >> at;
        if (at + count > 64) value |= m_words[(m_at >> 6) + 1] << (64 - at);
        m_at += quint64(count);
        return value & ((quint64(1) << count) - 1);
    }

    const quint64* m_words;
    quint64 m_at;
};

} // namespace tesra::store
