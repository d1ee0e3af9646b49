/*
 * Evaluates, edits and streams keyed tracks of single values, and registers a maker for each kind
 * from a namespace-scope initialiser. Evaluation mostly goes through EvaluateInto, which hands a
 * callback the key count, the keys and the blend factor; the callback then picks or blends the
 * value for item 0. The string track does its own key lookup instead. An edit changes only a key
 * at exactly the given time and calls OnKeysChanged once the new value is stored. The read and
 * write methods handle a key's value alone, not its time or flags.
 */
#include "cinematics/params/anim_param_scalar.h"

#include "cinematics/params/anim_param_kinds.h"
#include "foundation/io/istream.h"
#include "foundation/ntuple/ntuple.h"

#include <climits>
#include <cmath>

CRTTI CAnimatableParamFLOAT::ms_rtti("CAnimatableParamFLOAT", sizeof(CAnimatableParamFLOAT), &CAnimatableParam::ms_rtti);
CRTTI CAnimatableParamINT::ms_rtti("CAnimatableParamINT", sizeof(CAnimatableParamINT), &CAnimatableParam::ms_rtti);
CRTTI CAnimatableParamENUM::ms_rtti("CAnimatableParamENUM", sizeof(CAnimatableParamENUM), &CAnimatableParam::ms_rtti);
CRTTI CAnimatableParamBOOL::ms_rtti("CAnimatableParamBOOL", sizeof(CAnimatableParamBOOL), &CAnimatableParam::ms_rtti);
CRTTI CAnimatableParamSTRING::ms_rtti("CAnimatableParamSTRING", sizeof(CAnimatableParamSTRING),
                                      &CAnimatableParam::ms_rtti);
CRTTI CAnimatableParamCOLOR::ms_rtti("CAnimatableParamCOLOR", sizeof(CAnimatableParamCOLOR), &CAnimatableParam::ms_rtti);

namespace {

// The results are joined with & rather than &&, because && would stop at the first zero and leave
// the remaining kinds unregistered.
[[maybe_unused]] const int g_scalar_kinds_added =
    AddAnimParamKind(CAnimatableParamFLOAT::kFactoryName, MakeAnimParamOf<CAnimatableParamFLOAT>) &
    AddAnimParamKind(CAnimatableParamINT::kFactoryName, MakeAnimParamOf<CAnimatableParamINT>) &
    AddAnimParamKind(CAnimatableParamENUM::kFactoryName, MakeAnimParamOf<CAnimatableParamENUM>) &
    AddAnimParamKind(CAnimatableParamBOOL::kFactoryName, MakeAnimParamOf<CAnimatableParamBOOL>) &
    AddAnimParamKind(CAnimatableParamSTRING::kFactoryName, MakeAnimParamOf<CAnimatableParamSTRING>) &
    AddAnimParamKind(CAnimatableParamCOLOR::kFactoryName, MakeAnimParamOf<CAnimatableParamCOLOR>);

// x0 + (x1 - x0) · f in single precision; keys so far apart that their difference overflows blend
// in double precision (the result lies between the keys).
float BlendScalarFloat(float x0, float x1, float f)
{
    // With keys -3e38 and 3e38 the difference exceeds the float range and becomes infinite, and
    // infinity times a factor of 0 is NaN; the finite test catches both. The double path then
    // gives 0 at factor 0.5.
    const float value = x0 + (x1 - x0) * f;
    if (std::isfinite(value))
        return value;
    return float(double(x0) + (double(x1) - double(x0)) * double(f));
}

// The single-precision blend of two ints rounded to the nearest int, ties to even (the default
// rounding mode), within the int range.
int32_t BlendScalarInt(int32_t x0, int32_t x1, float f)
{
    // A float holds integers exactly only up to 2^24, so between keys a value such as 16777217 may
    // come out as 16777216. At a key's own time no blend runs and the stored int is returned
    // exactly.
    const float value = float(x0) + (float(x1) - float(x0)) * f;
    const long rounded = lrintf(value);
    // INT32_MAX becomes 2147483648 as a float, one past the int range, so a blend between two
    // large keys can need this clamp before the cast.
    return rounded > INT32_MAX ? INT32_MAX : rounded < INT32_MIN ? INT32_MIN : int32_t(rounded);
}

// Each 8-bit channel c0 + (c1 - c0) · f, truncated toward zero.
uint32_t BlendScalarColor(uint32_t c0, uint32_t c1, float f)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = float((c0 >> shift) & 0xFFu);
        const float b = float((c1 >> shift) & 0xFFu);
        // Channels are blended apart so that nothing carries from one into the next. From 0x00 to
        // 0xFF at factor 0.5, 127.5 is cut to 0x7F.
        result |= (uint32_t(int(a + (b - a) * f)) & 0xFFu) << shift;
    }
    return result;
}

}  // namespace

// ---- FLOAT ----

int CAnimatableParamFLOAT::GetValue(float time, CNTuple& out)
{
    return EvaluateInto(time, out, [&out](int count, const t_key* first, const t_key* second, float factor) {
        // The count is tested before a key is touched: at 0 neither pointer is read, at 1 only the
        // first.
        out.SetFloat(0, count == 2 ? BlendScalarFloat(first->value, second->value, factor) : count ? first->value : 0.0f);
    });
}

int CAnimatableParamFLOAT::SetKeyValue(float time, const CNTuple& in)
{
    const int at = FindKeyAt(m_keys, time);
    // The order of these tests matters: the index is used only once it is known not to be -1.
    // Among several keys of equal time, the first is the one changed.
    if (at < 0 || in.GetSize() < 1 || !in.GetFloat(0, &m_keys[size_t(at)].value))
        return 0;
    OnKeysChanged();
    return 1;
}

bool CAnimatableParamFLOAT::ReadKeyValue(CIStream* stream, t_key* key) { return ReadTrackFloat(stream, &key->value); }

bool CAnimatableParamFLOAT::WriteKeyValue(COStream* stream, const t_key& key) { return stream->WriteFloat(key.value); }

// ---- INT and ENUM ----

int CAnimatableParamINT::GetValue(float time, CNTuple& out)
{
    return EvaluateInto(time, out, [&out](int count, const t_key* first, const t_key* second, float factor) {
        out.SetInt(0, count == 2 ? BlendScalarInt(first->value, second->value, factor) : count ? first->value : 0);
    });
}

int CAnimatableParamINT::SetKeyValue(float time, const CNTuple& in)
{
    // ENUM inherits this method along with the int reading and writing, so a change here alters
    // both kinds.
    const int at = FindKeyAt(m_keys, time);
    if (at < 0 || in.GetSize() < 1 || !in.GetInt(0, &m_keys[size_t(at)].value))
        return 0;
    OnKeysChanged();
    return 1;
}

bool CAnimatableParamINT::ReadKeyValue(CIStream* stream, t_key* key) { return ReadTrackInt(stream, &key->value); }

bool CAnimatableParamINT::WriteKeyValue(COStream* stream, const t_key& key) { return stream->WriteInt(key.value); }

int CAnimatableParamENUM::GetValue(float time, CNTuple& out)
{
    // Numbers between two enum values have no meaning as a blend, so the second key and the factor
    // are ignored: with keys 1 and 4 the result stays 1 until the second key's time.
    return EvaluateInto(time, out, [&out](int count, const t_key* first, const t_key*, float) {
        out.SetInt(0, count ? first->value : 0);
    });
}

// ---- BOOL ----

int CAnimatableParamBOOL::GetValue(float time, CNTuple& out)
{
    return EvaluateInto(time, out, [&out](int count, const t_key* first, const t_key*, float) {
        // Any non-zero stored value is folded to 1 here only; a key read from a record as 7 is
        // still written back as 7.
        out.SetBool(0, count && first->value ? 1 : 0);
    });
}

int CAnimatableParamBOOL::SetKeyValue(float time, const CNTuple& in)
{
    const int at = FindKeyAt(m_keys, time);
    if (at < 0 || in.GetSize() < 1 || !in.GetBool(0, &m_keys[size_t(at)].value))
        return 0;
    OnKeysChanged();
    return 1;
}

bool CAnimatableParamBOOL::ReadKeyValue(CIStream* stream, t_key* key) { return ReadTrackInt(stream, &key->value); }

bool CAnimatableParamBOOL::WriteKeyValue(COStream* stream, const t_key& key) { return stream->WriteInt(key.value); }

// ---- STRING ----

int CAnimatableParamSTRING::GetValue(float time, CNTuple& out)
{
    if (out.GetSize() < 1)
        return 0;
    // A null text means the track has no keys. The item is still set, to null, and only the return
    // value of 0 reports it.
    const char* text = GetStringAt(time);
    out.SetString(0, text);
    return text ? 1 : 0;
}

int CAnimatableParamSTRING::SetKeyValue(float time, const CNTuple& in)
{
    const int at = FindKeyAt(m_keys, time);
    const char* text = nullptr;
    if (at < 0 || in.GetSize() < 1 || !in.GetString(0, &text))
        return 0;
    // The assignment replaces the key's shared string, so a pointer obtained earlier from
    // GetStringAt or GetValue must not be relied on after this.
    m_keys[size_t(at)].value = text;
    OnKeysChanged();
    return 1;
}

const char* CAnimatableParamSTRING::GetStringAt(float time) const
{
    int first = 0, second = 0, count = 0;
    // FindKeyPair needs all three outputs, but only the first index matters, since text holds
    // until the next key.
    if (!FindKeyPair(time, &first, &second, &count))
        return nullptr;
    return m_keys[size_t(first)].value.GetTextOrEmpty();
}

const char* CAnimatableParamSTRING::GetKeyString(int index) const
{
    // Null covers an index out of range as well as a key without text, unlike GetStringAt, which
    // gives "" for the latter.
    return index >= 0 && index < GetNumKeys() ? m_keys[size_t(index)].value.GetText() : nullptr;
}

int CAnimatableParamSTRING::GetKeyPair(float time, int* first, int* second, int* count, float* factor) const
{
    if (!FindKeyPair(time, first, second, count))
        return 0;
    *factor = *count == 2 ? KeyBlendFactor(time, m_keys[size_t(*first)].time, m_keys[size_t(*second)].time) : 0.0f;
    return 1;
}

bool CAnimatableParamSTRING::ReadKeyValue(CIStream* stream, t_key* key) { return ReadTrackText(stream, &key->value); }

// A key without text is written as an empty string, so the record still holds one value for each
// key.
bool CAnimatableParamSTRING::WriteKeyValue(COStream* stream, const t_key& key)
{
    return stream->WriteString(key.value.GetTextOrEmpty());
}

// ---- COLOR ----

int CAnimatableParamCOLOR::GetValue(float time, CNTuple& out)
{
    return EvaluateInto(time, out, [&out](int count, const t_key* first, const t_key* second, float factor) {
        const uint32_t color =
            count == 2 ? BlendScalarColor(first->value, second->value, factor) : count ? first->value : 0xFFFFFFFFu;
        // The cast keeps the 32 bits, so white, 0xFFFFFFFF, arrives as the int -1; SetKeyValue
        // makes the reverse cast.
        out.SetInt(0, int32_t(color));
    });
}

int CAnimatableParamCOLOR::SetKeyValue(float time, const CNTuple& in)
{
    const int at = FindKeyAt(m_keys, time);
    int32_t value = 0;
    if (at < 0 || in.GetSize() < 1 || !in.GetInt(0, &value))
        return 0;
    m_keys[size_t(at)].value = uint32_t(value);
    OnKeysChanged();
    return 1;
}

bool CAnimatableParamCOLOR::ReadKeyValue(CIStream* stream, t_key* key)
{
    // The value goes through a local int because the key stores an unsigned one; a failed read
    // leaves the key's colour as it was.
    int32_t value = 0;
    if (!ReadTrackInt(stream, &value))
        return false;
    key->value = uint32_t(value);
    return true;
}

bool CAnimatableParamCOLOR::WriteKeyValue(COStream* stream, const t_key& key)
{
    return stream->WriteInt(int32_t(key.value));
}
