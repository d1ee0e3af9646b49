// The one rule by which every track finds its keys: a key list kept sorted by
// ascending time (keys of equal time stay in the order they came), searched
// by halving. TKey is any record with the fields time and flags.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// The index of the first key whose time is not less than t (the key count when there is none).
template <typename TKey>
int FirstKeyNotBefore(const std::vector<TKey>& keys, float t)
{
    const auto at = std::lower_bound(keys.begin(), keys.end(), t,
                                     [](const TKey& key, float time) { return key.time < time; });
    return int(at - keys.begin());
}

// The index of the first key at exactly t, or -1.
template <typename TKey>
int FindKeyAt(const std::vector<TKey>& keys, float t)
{
    const int n = FirstKeyNotBefore(keys, t);
    return n < int(keys.size()) && keys[size_t(n)].time == t ? n : -1;
}

// Inserts the key after every key whose time is not after its own.
template <typename TKey>
void InsertKeySorted(std::vector<TKey>& keys, TKey key)
{
    const auto at = std::upper_bound(keys.begin(), keys.end(), key.time,
                                     [](float time, const TKey& other) { return time < other.time; });
    keys.insert(at, std::move(key));
}

// The keys around t → 1 with their indices and count: past the last key the last alone, before
// the first the first alone, at a key's time that key alone, else the two that bracket t
// (second -1 with one key); 0 without keys.
template <typename TKey>
int FindKeyPair(const std::vector<TKey>& keys, float t, int* first, int* second, int* count)
{
    if (keys.empty())
        return 0;
    const int n = FirstKeyNotBefore(keys, t);
    *second = -1;
    *count = 1;
    if (n == int(keys.size())) {
        *first = n - 1;
    } else if (t < keys[size_t(n)].time && n > 0) {
        *first = n - 1;
        *second = n;
        *count = 2;
    } else {
        *first = n;
    }
    return 1;
}

// The blend factor of t between the key times t0 < t1: (t - t0) / (t1 - t0 + 0.00001) in single
// precision, so slightly below 1 at t1. Keys so far apart that the single-precision differences
// overflow (which would make the quotient NaN) take the same quotient in double precision.
inline float KeyBlendFactor(float t, float t0, float t1)
{
    const float factor = (t - t0) / (t1 - t0 + 0.00001f);
    if (!std::isnan(factor))
        return factor;
    return float((double(t) - double(t0)) / (double(t1) - double(t0) + 0.00001));
}
