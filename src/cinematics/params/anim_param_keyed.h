// CAnimatableParamKeyed: the key list that every track class keeps (sorted
// by ascending time, keys of equal time in the order they came) with the
// track operations that only look at key times and flags, the record's
// frame (head, then per key its time, its value and its flags) and the
// key-pair search. A track class gives the key record (fields value or
// matrix, time, flags; its default-constructed value is the class's default
// of a new key), reads and writes the value, and evaluates.
#pragma once

#include "cinematics/params/anim_param.h"
#include "cinematics/params/key_search.h"
#include "cinematics/params/track_record.h"
#include "foundation/io/ostream.h"
#include "foundation/ntuple/ntuple.h"

#include <cmath>
#include <cstdint>
#include <vector>

// The key record of the scalar tracks.
template <typename TValue>
struct t_anim_key {
    TValue value{};
    float time = 0.0f;
    uint32_t flags = 0;
};

template <typename TKey>
class CAnimatableParamKeyed : public CAnimatableParam {
public:
    int Init(CIStream* stream) override;
    int Write(COStream* stream) override;
    int GetNumKeys() const override { return int(m_keys.size()); }
    float GetKeyTime(int index) const override
    {
        return index >= 0 && index < GetNumKeys() ? m_keys[size_t(index)].time : -1.0f;
    }
    int AddKey(float time) override;
    int DeleteKey(float time) override;
    int SelectKey(float time, int on) override;
    int IsKeySelected(float time, int* selected) const override;
    int GetKeyTimes(float tmin, float tmax, std::vector<float>& times, int selected_only) const override;
    void DeleteAllKeys() override
    {
        m_keys.clear();
        OnKeysChanged();
    }
    float GetStartTime() const override { return m_keys.empty() ? -1.0f : m_keys.front().time; }
    float GetEndTime() const override { return m_keys.empty() ? -1.0f : m_keys.back().time; }

    // The keys around the time (key_search.h) → 1, or 0 without keys.
    int FindKeyPair(float time, int* first, int* second, int* count) const
    {
        return ::FindKeyPair(m_keys, time, first, second, count);
    }
    const std::vector<TKey>& GetKeys() const { return m_keys; }

protected:
    // The value of a key in the record (after its time, before its flags) → true; false at a token
    // of a wrong kind.
    virtual bool ReadKeyValue(CIStream* stream, TKey* key) = 0;
    virtual bool WriteKeyValue(COStream* stream, const TKey& key) = 0;
    // After every change of the keys (their list, a time or a value); nothing here.
    virtual void OnKeysChanged() {}
    // The keys that bracket the time and the blend factor of the time between them → 2; the one key
    // that holds there → 1 (*second untouched); 0 without keys.
    int Bracket(float time, const TKey** first, const TKey** second, float* factor) const
    {
        int at = 0, next = 0, count = 0;
        if (!FindKeyPair(time, &at, &next, &count))
            return 0;
        *first = &m_keys[size_t(at)];
        if (count == 2) {
            *second = &m_keys[size_t(next)];
            *factor = KeyBlendFactor(time, (*first)->time, (*second)->time);
        }
        return count;
    }
    // The evaluation frame of the scalar tracks: with an item in out, set(count, first, second,
    // factor) as Bracket finds them (count 0 without keys: set then writes the empty track's
    // value) → 1 with a key, 0 without; 0 (nothing set) for an out without items.
    template <typename TSet>
    int EvaluateInto(float time, const CNTuple& out, TSet set) const
    {
        if (out.GetSize() < 1)
            return 0;
        const TKey* first = nullptr;
        const TKey* second = nullptr;
        float factor = 0.0f;
        const int count = Bracket(time, &first, &second, &factor);
        set(count, first, second, factor);
        return count ? 1 : 0;
    }
    // The keys and the description of this track into the copy → the copy.
    template <typename TParam>
    TParam* CloneInto(TParam* copy) const
    {
        static_cast<CAnimatableParamKeyed*>(copy)->m_keys = m_keys;
        CopyDescriptionTo(copy);
        return copy;
    }

    std::vector<TKey> m_keys;
};

template <typename TKey>
int CAnimatableParamKeyed<TKey>::Init(CIStream* stream)
{
    m_keys.clear();
    OnKeysChanged();
    int32_t count = 0;
    if (!ReadTrackHead(stream, &count))
        return 0;
    m_keys.reserve(size_t(count < kTrackReserveBound ? count : kTrackReserveBound));
    for (int32_t i = 0; i < count; ++i) {
        TKey key;
        int32_t flags = 0;
        if (!ReadTrackFloat(stream, &key.time) || !ReadKeyValue(stream, &key) || !ReadTrackInt(stream, &flags))
            return 0;
        key.flags = uint32_t(flags);
        InsertKeySorted(m_keys, std::move(key));
    }
    return 1;
}

template <typename TKey>
int CAnimatableParamKeyed<TKey>::Write(COStream* stream)
{
    bool written = WriteTrackHead(stream, GetNumKeys());
    for (const TKey& key : m_keys) {
        written = stream->WriteDouble(double(key.time)) && written;
        written = WriteKeyValue(stream, key) && written;
        written = stream->WriteInt(int32_t(key.flags & ~kKeySelected)) && written;
    }
    return written ? 1 : 0;
}

template <typename TKey>
int CAnimatableParamKeyed<TKey>::AddKey(float time)
{
    if (!std::isfinite(time))
        return 0;
    if (FindKeyAt(m_keys, time) < 0) {
        TKey key;
        key.time = time;
        InsertKeySorted(m_keys, std::move(key));
    }
    OnKeysChanged();
    return 1;
}

template <typename TKey>
int CAnimatableParamKeyed<TKey>::DeleteKey(float time)
{
    const int at = FindKeyAt(m_keys, time);
    OnKeysChanged();
    if (at < 0)
        return 0;
    m_keys.erase(m_keys.begin() + at);
    return 1;
}

template <typename TKey>
int CAnimatableParamKeyed<TKey>::SelectKey(float time, int on)
{
    const int at = FindKeyAt(m_keys, time);
    if (at < 0)
        return 0;
    uint32_t& flags = m_keys[size_t(at)].flags;
    flags = on ? flags | kKeySelected : flags & ~kKeySelected;
    return 1;
}

template <typename TKey>
int CAnimatableParamKeyed<TKey>::IsKeySelected(float time, int* selected) const
{
    const int at = FindKeyAt(m_keys, time);
    if (at < 0)
        return 0;
    *selected = int(m_keys[size_t(at)].flags & kKeySelected);
    return 1;
}

template <typename TKey>
int CAnimatableParamKeyed<TKey>::GetKeyTimes(float tmin, float tmax, std::vector<float>& times, int selected_only) const
{
    for (const TKey& key : m_keys) {
        if (tmin <= key.time && key.time <= tmax && (!selected_only || (key.flags & kKeySelected)))
            times.push_back(key.time);
    }
    return 1;
}
