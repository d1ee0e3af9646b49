/*
 * Evaluates a track of 4x4 transforms by splitting its keys into position, scale and rotation
 * curves and recombining them at the requested time. The queries first call EnsureCurves, which
 * rebuilds the curves when TM_CURVES_BUILT is clear. Code that alters keys or end speeds must
 * therefore clear that bit or rebuild, or the queries would go on answering from the old curves.
 * Linearize works the other way, using the lengths of the built position curve to move key times.
 */
#include "cinematics/params/anim_param_tm.h"

#include "cinematics/curves/tm_quat.h"
#include "cinematics/params/anim_param_kinds.h"
#include "foundation/io/istream.h"
#include "foundation/ntuple/ntuple.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

CRTTI CAnimatableParamTM::ms_rtti("CAnimatableParamTM", sizeof(CAnimatableParamTM), &CAnimatableParam::ms_rtti);

namespace {

[[maybe_unused]] const int g_tm_kind_added =
    AddAnimParamKind(CAnimatableParamTM::kFactoryName, MakeAnimParamOf<CAnimatableParamTM>);

const char kTMValueFormat[] = "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f";

}  // namespace

int CAnimatableParamTM::Init(CIStream* stream)
{
    // A record with no keys still succeeds: BuildCurves then returns 0, which is ignored here.
    if (!CAnimatableParamKeyed::Init(stream))
        return 0;
    BuildCurves();
    return 1;
}

CAnimatableParam* CAnimatableParamTM::Clone() const
{
    CAnimatableParamTM* copy = CloneInto(new CAnimatableParamTM);
    // The built bit is masked out because the copy's own curves have not been built; with it set,
    // EnsureCurves would skip building them.
    copy->m_flags = uint8_t(m_flags & (TM_SPEED_AT_START | TM_SPEED_AT_END));
    return copy;
}

int CAnimatableParamTM::GetValue(float time, CNTuple& out)
{
    const int items = out.GetSize();
    Matrix44 m;
    if ((items != 1 && items < 16) || !GetMatrix(time, &m))
        return 0;
    if (items == 1) {
        // The longest "%f" text of a finite float takes 47 characters (sign, 39 digits, point, 6
        // decimals), so 16 of them with 15 commas need 767 plus the terminator.
        char text[1024];
        std::snprintf(text, sizeof(text), kTMValueFormat, double(m.m[0]), double(m.m[1]), double(m.m[2]),
                      double(m.m[3]), double(m.m[4]), double(m.m[5]), double(m.m[6]), double(m.m[7]), double(m.m[8]),
                      double(m.m[9]), double(m.m[10]), double(m.m[11]), double(m.m[12]), double(m.m[13]),
                      double(m.m[14]), double(m.m[15]));
        // The local buffer ends with this call, so the item is given the member's text instead.
        m_value_text = text;
        out.SetString(0, m_value_text.c_str());
        return 1;
    }
    for (int i = 0; i < 16; ++i)
        out.SetFloat(i, m.m[i]);
    return 1;
}

int CAnimatableParamTM::SetKeyValue(float time, const CNTuple& in)
{
    const int at = FindKeyAt(m_keys, time);
    if (at < 0)
        return 0;
    // The values are gathered in a local matrix, so a bad item, say the tenth, leaves the key
    // unchanged.
    Matrix44 m;
    if (in.GetSize() == 1) {
        const char* text = nullptr;
        if (!in.GetString(0, &text) || !text)
            return 0;
        float* v = m.m;
        std::sscanf(text, kTMValueFormat, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
                    &v[10], &v[11], &v[12], &v[13], &v[14], &v[15]);
    } else {
        if (in.GetSize() < 16)
            return 0;
        for (int i = 0; i < 16; ++i) {
            if (!in.GetFloat(i, &m.m[i]))
                return 0;
        }
    }
    m_keys[size_t(at)].matrix = m;
    OnKeysChanged();
    return 1;
}

int CAnimatableParamTM::AddKey(float time)
{
    // A new key holds what the track evaluated at its time (the identity on an empty track), so
    // that adding it moves nothing; a key already there keeps its matrix.
    const bool is_new = FindKeyAt(m_keys, time) < 0;
    Matrix44 evaluated = t_key().matrix;
    // This must run before the key is inserted, or the new key would shape the curve being
    // sampled. On an empty track GetMatrix returns 0 and leaves the identity in place.
    if (is_new)
        GetMatrix(time, &evaluated);
    if (!CAnimatableParamKeyed<t_key>::AddKey(time))
        return 0;
    if (is_new)
        m_keys[size_t(FindKeyAt(m_keys, time))].matrix = evaluated;
    return 1;
}

int CAnimatableParamTM::GetMatrix(float time, Matrix44* out)
{
    if (!EnsureCurves())
        return 0;
    Vec3 position, scale;
    m_position.Evaluate(time, &position, nullptr, nullptr);
    m_scale.Evaluate(time, &scale, nullptr, nullptr);
    TMQuatToMatrix(m_rotation.Evaluate(time), scale, position, out);
    return 1;
}

int CAnimatableParamTM::GetVelocity(float time, Vec3* out)
{
    if (!EnsureCurves())
        return 0;
    Vec3 position;
    m_position.Evaluate(time, &position, out, nullptr);
    return 1;
}

int CAnimatableParamTM::GetAcceleration(float time, Vec3* out)
{
    if (!EnsureCurves())
        return 0;
    Vec3 position;
    m_position.Evaluate(time, &position, nullptr, out);
    return 1;
}

float CAnimatableParamTM::GetDistanceToNextStop(float time, float* stop_time)
{
    return EnsureCurves() ? m_position.DistanceToNextStop(time, stop_time) : 1e9f;
}

void CAnimatableParamTM::SetSpeedAtEnds(int speed_at_start, int speed_at_end)
{
    // Only the lowest bit of each int counts: 3 switches a speed on, 2 leaves it off.
    m_flags = uint8_t((m_flags & ~(TM_CURVES_BUILT | TM_SPEED_AT_START | TM_SPEED_AT_END)) |
                      ((speed_at_start & 1) ? TM_SPEED_AT_START : 0) | ((speed_at_end & 1) ? TM_SPEED_AT_END : 0));
}

int CAnimatableParamTM::BuildCurves()
{
    // Clearing the bit first means that a track which has lost all its keys reports failure
    // instead of evaluating its former curves.
    m_flags &= uint8_t(~TM_CURVES_BUILT);
    const int n = GetNumKeys();
    if (n == 0)
        return 0;
    m_position.SetSize(n);
    m_scale.SetSize(n);
    m_rotation.SetSize(n);
    for (int i = 0; i < n; ++i) {
        const t_key& key = m_keys[size_t(i)];
        m_position.Knot(i).value = key.matrix.GetTranslation();
        m_position.Knot(i).time = key.time;
        // Each of the first three columns gives its length as scale and is then normalised, so the
        // quaternion comes from unit axes: (0, 2, 0) gives scale 2 and axis (0, 1, 0). A column of
        // 0.0001 or shorter is left undivided, which avoids dividing by zero.
        Matrix44 rotation = key.matrix;
        Vec3& scale = m_scale.Knot(i).value;
        for (int column = 0; column < 3; ++column) {
            const Vec3 axis = rotation.GetColumn(column);
            const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
            Vec3At(scale, column) = length;
            if (length > 0.0001f)
                rotation.SetColumn(column, Vec3Scale(axis, 1.0f / length));
        }
        m_scale.Knot(i).time = key.time;
        m_rotation.Knot(i).q = TMQuatFromMatrix(rotation);
        m_rotation.Knot(i).time = key.time;
    }
    // The ends stop unless their speed is set (with a single key the end's setting wins).
    const float start_weight = (m_flags & TM_SPEED_AT_START) ? 1.0f : 0.0f;
    const float end_weight = (m_flags & TM_SPEED_AT_END) ? 1.0f : 0.0f;
    m_position.Knot(0).weight = m_scale.Knot(0).weight = m_rotation.Knot(0).weight = start_weight;
    m_position.Knot(n - 1).weight = m_scale.Knot(n - 1).weight = m_rotation.Knot(n - 1).weight = end_weight;
    m_position.Build();
    m_rotation.Build();
    m_scale.Build();
    // Set last, because EnsureCurves relies on this bit alone to decide that all three curves can
    // be evaluated.
    m_flags |= TM_CURVES_BUILT;
    return 1;
}

int CAnimatableParamTM::Linearize()
{
    if (!BuildCurves())
        return 1;
    const int n = GetNumKeys();
    // The lengths are taken once, before any key moves. They run along the path, so the difference
    // of two entries is the distance between those keys.
    std::vector<float> lengths(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        lengths[size_t(i)] = m_position.Knot(i).length;
    int c = 0;
    while (c < n - 1) {
        if (m_keys[size_t(c)].flags == 0) {
            ++c;
            continue;
        }
        // The run starts at a key with any flag set but grows only over keys with the selected
        // bit. Since e is never below c, the outer loop always advances.
        int e = c;
        while (e + 1 < n && (m_keys[size_t(e) + 1].flags & kKeySelected))
            ++e;
        const float duration = m_keys[size_t(e)].time - m_keys[size_t(c)].time;
        const float length = lengths[size_t(e)] - lengths[size_t(c)];
        // A run needs at least one inner key to move, and a path long enough to divide by.
        if (e - c >= 2 && length > 0.0001f) {
            float at = m_keys[size_t(c)].time;
            for (int k = c + 1; k < e; ++k) {
                // Each key gets the share of the duration that its stretch has of the path. Times
                // 0, 1, 4 with lengths 0, 3, 4 move the middle key to 3 / 4 * 4 = 3.
                at += (lengths[size_t(k)] - lengths[size_t(k) - 1]) / length * duration;
                // The rounded time is the base for the next key, so rounding carries forward:
                // equal thirds of one second give 0.3 and then 0.6, not 0.7.
                at = std::floor(at * 10.0f + 0.5f) * 0.1f;
                m_keys[size_t(k)].time = at;
            }
            // Rounding can lift an inner key past the run's end, as 0.97 becomes 1.0 beside an end
            // at 0.98. The key searches halve the list and need ascending times.
            std::stable_sort(m_keys.begin(), m_keys.end(), [](const t_key& a, const t_key& b) { return a.time < b.time; });
        }
        c = e + 1;
    }
    BuildCurves();
    return 1;
}

bool CAnimatableParamTM::ReadKeyValue(CIStream* stream, t_key* key)
{
    for (float& value : key->matrix.m) {
        if (!ReadTrackFloat(stream, &value))
            return false;
    }
    return true;
}

bool CAnimatableParamTM::WriteKeyValue(COStream* stream, const t_key& key)
{
    bool written = true;
    // WriteFloat stands before && so that all 16 values are attempted even after one fails.
    for (float value : key.matrix.m)
        written = stream->WriteFloat(value) && written;
    return written;
}
