/*
 * Holds one sentence as phoneme keys in start order and moves it to and from the token stream as
 * name, key count, then start, end and phoneme name per key. Read sorts what it loads, while
 * AddPhoneme only appends, so SortPhonemes must follow a run of additions before GetPhonemeAt,
 * whose binary search relies on the order. The length is set by Read alone.
 */
#include "editor/lipsync/lipsync_sentence.h"

#include "editor/lipsync/lipsync_token.h"
#include "editor/lipsync/phoneme_set.h"
#include "foundation/io/ostream.h"

#include <algorithm>

namespace {

// The keys in start order; keys of equal start keep their order.
void SortKeysByStart(std::vector<CLipSyncSentence::t_phoneme_key>& keys)
{
    std::stable_sort(keys.begin(), keys.end(),
                     [](const CLipSyncSentence::t_phoneme_key& a, const CLipSyncSentence::t_phoneme_key& b) {
                         return a.start < b.start;
                     });
}

} // namespace

// Returns 0 at the first token of the wrong kind, leaving the new name and the keys read so far in
// place, unsorted, with the previous length. A zero or negative count gives a valid sentence
// without keys.
int CLipSyncSentenceImpl::Read(CIStream* stream)
{
    m_keys.clear();
    {
        const CLipSyncToken name(stream);
        if (!name.IsWord())
            return 0;
        SetName(name.Text());
    }
    const CLipSyncToken count(stream);
    if (!count.IsInteger())
        return 0;
    // The count comes from the file: reserve a bounded part and let the records that really
    // arrive grow the rest.
    const int32_t keys = count.Int();
    // A count of 1000000 reserves only 256 keys.
    if (keys > 0)
        m_keys.reserve(size_t(std::min(keys, kReserveBound)));
    for (int32_t i = 0; i < keys; ++i) {
        const CLipSyncToken start(stream);
        if (!start.IsNumber())
            return 0;
        const CLipSyncToken end(stream);
        if (!end.IsNumber())
            return 0;
        const CLipSyncToken name(stream);
        if (!name.IsWord())
            return 0;
        // An unknown phoneme name is kept as a key with kPhonemeNone, unlike in AddPhoneme, so its
        // time span survives.
        m_keys.push_back({float(start.Number()), float(end.Number()), PhonemeCodeFromName(name.Text())});
    }
    SortKeysByStart(m_keys);
    // This is the end of the key that starts last, so it needs the sort above.
    m_length = m_keys.empty() ? 0.0f : m_keys.back().end;
    return 1;
}

int CLipSyncSentenceImpl::Write(COStream* stream)
{
    stream->WriteString(m_name.GetTextOrEmpty());
    stream->WriteInt(int32_t(m_keys.size()));
    for (const t_phoneme_key& key : m_keys) {
        stream->WriteFloat(key.start);
        stream->WriteFloat(key.end);
        const char* name = PhonemeNameFromCode(key.code);
        // A key without a phoneme is written as "?", which is outside the set and so reads back as
        // kPhonemeNone.
        stream->WriteString(name ? name : "?");
    }
    return 1;
}

int CLipSyncSentenceImpl::SetName(const char* name)
{
    // Compares pointers, not text: it only skips assigning the name to itself.
    if (name != m_name.GetText())
        m_name = name;
    return 1;
}

int CLipSyncSentenceImpl::GetPhonemeAt(float t, float* until, float*)
{
    if (m_keys.empty())
        return kPhonemeNone;
    // Finds the key in force at t. With starts 0.0, 0.5 and 1.0, t = 0.7 finds the key at 1.0 and
    // steps back to 0.5, while t = 0.5 matches exactly. A time before the first start gives the
    // first key, one past the last start the last key.
    const auto first_not_before = std::lower_bound(m_keys.begin(), m_keys.end(), t,
                                                   [](const t_phoneme_key& key, float time) { return key.start < time; });
    size_t i = 0;
    if (first_not_before == m_keys.end())
        i = m_keys.size() - 1;
    else if (first_not_before->start == t || first_not_before == m_keys.begin())
        i = size_t(first_not_before - m_keys.begin());
    else
        i = size_t(first_not_before - m_keys.begin()) - 1;
    // The key holds until the next one starts, even across a gap; only the last key uses its own
    // end.
    if (until)
        *until = i + 1 < m_keys.size() ? m_keys[i + 1].start : m_keys[i].end;
    return m_keys[i].code;
}

int CLipSyncSentenceImpl::GetPhonemeCode(int index)
{
    return index >= 0 && size_t(index) < m_keys.size() ? m_keys[size_t(index)].code : kPhonemeNone;
}

int CLipSyncSentenceImpl::AddPhoneme(float start, float end, const char* name)
{
    const int32_t code = PhonemeCodeFromName(name);
    if (code == kPhonemeNone)
        return 0;
    m_keys.push_back({start, end, code});
    return 1;
}

int CLipSyncSentenceImpl::SortPhonemes()
{
    SortKeysByStart(m_keys);
    return 1;
}
