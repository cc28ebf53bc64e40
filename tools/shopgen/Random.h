#pragma once

#include <QtGlobal>

#include <cstdint>

// A small, fast random source whose sequence depends only on its seed (xoshiro256** seeded through
// splitmix64), so that the same seed gives the same shop on every machine and library version.
class Random {
public:
    explicit Random(quint64 seed) {
        for (quint64& word : m_state)
            word = splitmix(seed);
    }

    quint64 next() {
        const quint64 result = rotl(m_state[1] * 5, 7) * 9;
        const quint64 t = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = rotl(m_state[3], 45);
        return result;
    }

    // A whole number in [0, bound); bound must be positive.
    quint64 below(quint64 bound) {
        return static_cast<quint64>((static_cast<unsigned __int128>(next()) * bound) >> 64);
    }
    int below(int bound) { return static_cast<int>(below(static_cast<quint64>(bound))); }
    // A whole number in [low, high].
    int between(int low, int high) { return low + below(high - low + 1); }
    // A real number in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double probability) { return unit() < probability; }

    // An independent source for one part of the shop, so that changing how much one part draws does not
    // change the others.
    Random fork(quint64 salt) { return Random(next() ^ (salt * 0x9E3779B97F4A7C15ULL)); }

private:
    static quint64 rotl(quint64 x, int k) { return (x << k) | (x >> (64 - k)); }
    static quint64 splitmix(quint64& x) {
        quint64 z = (x += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    quint64 m_state[4];
};

// A pick among weighted choices: the index of the entry whose running total first exceeds a draw.
template <class Weights> int weightedPick(Random& random, const Weights& weights) {
    int total = 0;
    for (int w : weights)
        total += w;
    int draw = random.below(total);
    int index = 0;
    for (int w : weights) {
        if (draw < w)
            return index;
        draw -= w;
        ++index;
    }
    return index - 1;
}
