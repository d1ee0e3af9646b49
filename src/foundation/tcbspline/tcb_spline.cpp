/*
 * Turns a list of keys into cubic segments and answers queries on the resulting curve. Build reads
 * the keys, fills the segments and then the running table of arc lengths; later edits to the keys
 * leave the curve unchanged until Build succeeds again. Queries by time go through Locate, which
 * remembers the segment it found, so they change the object and are not const. FindSegment goes
 * the other way, from an arc length to a segment and its parameter.
 */
#include "foundation/tcbspline/tcb_spline.h"

#include <cmath>
#include <iterator>

namespace {

// 5-point Gauss-Legendre quadrature on [0, 1].
constexpr float c_nodes[5] = {0.046910077f, 0.230765345f, 0.5f, 0.769234655f, 0.953089922f};
constexpr float c_weights[5] = {0.118463442f, 0.239314335f, 0.284444444f, 0.239314335f, 0.118463442f};

constexpr float c_length_tolerance = 0.01f;
constexpr float c_end_tolerance = 0.0001f;
constexpr int c_newton_steps = 32;

enum { SEG_D = 0, SEG_C = 3, SEG_B = 6, SEG_A = 9, SEG_START = 12, SEG_END = 13, SEG_DURATION = 14 };

Vec3 Get(const CTCBSpline::t_segment& s, int at)
{
    return Vec3(s.v[at], s.v[at + 1], s.v[at + 2]);
}

void Put(CTCBSpline::t_segment& s, int at, const Vec3& value)
{
    s.v[at] = value.x;
    s.v[at + 1] = value.y;
    s.v[at + 2] = value.z;
}

}  // namespace

void CTCBSpline::AddKey(float time, const Vec3& position, float tension, float bias,
                        float continuity, float extra_value, int32_t extra_flags)
{
    // The parameters put bias before continuity, while t_key has them the other way round;
    // assigning by name keeps them apart.
    t_key key;
    key.time = time;
    key.position = position;
    key.tension = tension;
    key.bias = bias;
    key.continuity = continuity;
    key.extra_value = extra_value;
    key.extra_flags = extra_flags;
    m_keys.push_back(key);
}

void CTCBSpline::AddKey(const t_key& key, int at_end)
{
    if (at_end)
        m_keys.push_back(key);
    else
        m_keys.push_front(key);
}

const CTCBSpline::t_key* CTCBSpline::KeyAt(int index) const
{
    if (index < 0 || index >= GetKeyCount())
        return nullptr;
    // Walks the list, so the cost grows with the index. The address stays valid until that key is
    // removed, since list nodes do not move.
    return &*std::next(m_keys.begin(), index);
}

CTCBSpline::t_key* CTCBSpline::KeyAt(int index)
{
    return const_cast<t_key*>(static_cast<const CTCBSpline*>(this)->KeyAt(index));
}

int CTCBSpline::GetKey(int index, float* time, Vec3* position, float* tension, float* bias,
                       float* continuity, float* extra_value, int32_t* extra_flags) const
{
    const t_key* key = KeyAt(index);
    if (!key)
        return 0;
    *time = key->time;
    *position = key->position;
    *tension = key->tension;
    *bias = key->bias;
    *continuity = key->continuity;
    *extra_value = key->extra_value;
    *extra_flags = key->extra_flags;
    return 1;
}

int CTCBSpline::SetKey(int index, const t_key& value)
{
    t_key* key = KeyAt(index);
    if (key)
        *key = value;
    return key != nullptr;
}

#define CV_TCB_KEY_FIELD(setter, getter, type, field)   \
    int CTCBSpline::setter(int index, type value)       \
    {                                                   \
        t_key* key = KeyAt(index);                      \
        if (key)                                        \
            key->field = value;                         \
        return key != nullptr;                          \
    }                                                   \
    float CTCBSpline::getter(int index) const           \
    {                                                   \
        const t_key* key = KeyAt(index);                \
        return key ? static_cast<float>(key->field) : 0.0f; \
    }

CV_TCB_KEY_FIELD(SetTension, GetTension, float, tension)
CV_TCB_KEY_FIELD(SetContinuity, GetContinuity, float, continuity)
CV_TCB_KEY_FIELD(SetBias, GetBias, float, bias)
CV_TCB_KEY_FIELD(SetExtraValue, GetExtraValue, float, extra_value)
#undef CV_TCB_KEY_FIELD

int CTCBSpline::SetKeyPosition(int index, const Vec3& position)
{
    t_key* key = KeyAt(index);
    if (key)
        key->position = position;
    return key != nullptr;
}

int CTCBSpline::SetExtraFlags(int index, int32_t value)
{
    t_key* key = KeyAt(index);
    if (key)
        key->extra_flags = value;
    return key != nullptr;
}

CTCBSpline::t_key* CTCBSpline::GetKeyNode(int index)
{
    return KeyAt(index);
}

int CTCBSpline::RemoveKey(const t_key* key)
{
    for (auto it = m_keys.begin(); it != m_keys.end(); ++it) {
        if (&*it != key)
            continue;
        m_keys.erase(it);
        float time = 0.0f;
        // Renumbering discards the old spacing: when the second of the keys at 0, 2.5, 4 and 7 is
        // removed, the rest get 0, 1 and 2.
        for (t_key& k : m_keys)
            k.time = time++;
        return 1;
    }
    return 0;
}

int CTCBSpline::RemoveKey(int index)
{
    const t_key* key = KeyAt(index);
    return key ? RemoveKey(key) : 0;
}

void CTCBSpline::ClearKeys()
{
    m_keys.clear();
}

int CTCBSpline::Build()
{
    if (m_keys.size() < 4)
        return 0;
    const std::vector<t_key> keys(m_keys.begin(), m_keys.end());
    // The negated > refuses a NaN time too. Equal times would give a zero duration, by which
    // Locate divides.
    for (size_t i = 1; i < keys.size(); ++i)
        if (!(keys[i].time > keys[i - 1].time)) {
            Error("CTCBSpline::Build: key %d has time %g, not after %g; keys need increasing times",
                  static_cast<int>(i), keys[i].time, keys[i - 1].time);
            return 0;
        }

    // The old curve is replaced only after the checks have passed. Segment i runs from key i + 1
    // to key i + 2, so five keys give two segments.
    m_segments.assign(keys.size() - 3, t_segment{});
    for (size_t i = 0; i < m_segments.size(); ++i) {
        const t_key &k0 = keys[i], &k1 = keys[i + 1], &k2 = keys[i + 2], &k3 = keys[i + 3];
        const Vec3 in1 = Vec3Sub(k1.position, k0.position);
        const Vec3 span = Vec3Sub(k2.position, k1.position);
        const Vec3 out2 = Vec3Sub(k3.position, k2.position);
        const float step = k2.time - k1.time;

        // The time ratio adapts the tangent to uneven key spacing: times 0, 1, 2 give 2 * 1 / 2 *
        // 0.5 = 0.5, the plain average of both chords, while 0, 3, 4 give 0.25. Tension 1 makes
        // the tangent zero.
        const float s1 = (2.0f * step / (k2.time - k0.time)) * 0.5f * (1.0f - k1.tension);
        const Vec3 d1 = Vec3Add(
            Vec3Scale(in1, s1 * (1.0f + k1.continuity) * (1.0f + k1.bias)),
            Vec3Scale(span, s1 * (1.0f - k1.continuity) * (1.0f - k1.bias)));
        // The incoming tangent at k2 has the continuity signs swapped against the outgoing one at
        // k1, so a nonzero continuity can put a corner at the key.
        const float s2 = (2.0f * step / (k3.time - k1.time)) * 0.5f * (1.0f - k2.tension);
        const Vec3 d2 = Vec3Add(
            Vec3Scale(span, s2 * (1.0f - k2.continuity) * (1.0f + k2.bias)),
            Vec3Scale(out2, s2 * (1.0f + k2.continuity) * (1.0f - k2.bias)));

        t_segment& seg = m_segments[i];
        Put(seg, SEG_D, k1.position);
        Put(seg, SEG_C, d1);
        // Chosen so that u = 1 lands on k2: d + c + b + a reduces to k1 + span, and the slope 3a +
        // 2b + c reduces to d2.
        Put(seg, SEG_B, Vec3Sub(Vec3Sub(Vec3Scale(span, 3.0f), Vec3Scale(d1, 2.0f)), d2));
        Put(seg, SEG_A, Vec3Sub(Vec3Add(d1, d2), Vec3Scale(span, 2.0f)));
        seg.v[SEG_START] = k1.time;
        seg.v[SEG_END] = k2.time;
        seg.v[SEG_DURATION] = step;
        seg.v[15] = 0.0f;
    }

    // The remembered index may lie past the end of the new segments.
    m_last_found = -1;
    m_lengths.assign(m_segments.size() + 1, 0.0f);
    for (size_t i = 0; i < m_segments.size(); ++i)
        m_lengths[i + 1] = m_lengths[i] + SegmentArcLength(1.0f, static_cast<int>(i));
    m_total_length = m_lengths.back();
    return 1;
}

int CTCBSpline::Locate(float time, float* u)
{
    // Needs at least one segment, which the callers check. The search starts at the last segment
    // found, so times that move in small steps cost little.
    const int count = GetSegmentCount();
    auto start = [&](int i) { return m_segments[i].v[SEG_START]; };
    auto end = [&](int i) { return m_segments[i].v[SEG_END]; };
    int i;
    if (m_last_found >= 0) {
        i = m_last_found;
        // A time on a boundary goes to the later segment with u = 0 when walking forward, and to
        // the earlier one with u = 1 when walking back.
        if (time >= start(i)) {
            while (i < count && end(i) <= time)
                ++i;
            if (i == count) {
                *u = 1.0f;
                return m_last_found = count - 1;
            }
        } else {
            while (i >= 0 && start(i) >= time)
                --i;
            if (i < 0) {
                *u = 0.0f;
                return m_last_found = 0;
            }
        }
    } else {
        if (time <= start(0)) {
            *u = 0.0f;
            return m_last_found = 0;
        }
        if (time >= end(count - 1)) {
            *u = 1.0f;
            return m_last_found = count - 1;
        }
        // Needs no bound on i: the test above has shown that time lies before the last end.
        for (i = 0; end(i) <= time; ++i) {
        }
    }
    *u = (time - start(i)) / m_segments[i].v[SEG_DURATION];
    return m_last_found = i;
}

Vec3 CTCBSpline::Derivative(const t_segment& s, float u)
{
    const Vec3 a = Get(s, SEG_A), b = Get(s, SEG_B), c = Get(s, SEG_C);
    // The slope is per unit of u; divide by the segment's duration for the slope per unit of time.
    return Vec3Add(Vec3Scale(Vec3Add(Vec3Scale(a, 3.0f * u), Vec3Scale(b, 2.0f)), u), c);
}

int CTCBSpline::Evaluate(float time, Vec3* out)
{
    if (m_segments.empty())
        return 0;
    float u = 0.0f;
    const t_segment& s = m_segments[Locate(time, &u)];
    const Vec3 a = Get(s, SEG_A), b = Get(s, SEG_B), c = Get(s, SEG_C), d = Get(s, SEG_D);
    *out = Vec3Add(Vec3Scale(Vec3Add(Vec3Scale(Vec3Add(Vec3Scale(a, u), b), u), c), u), d);
    return 1;
}

int CTCBSpline::EvaluateTangent(float time, Vec3* out)
{
    if (m_segments.empty())
        return 0;
    float u = 0.0f;
    const int segment = Locate(time, &u);
    *out = Derivative(m_segments[segment], u);
    return 1;
}

int CTCBSpline::EvaluateSecond(float time, Vec3* out)
{
    if (m_segments.empty())
        return 0;
    float u = 0.0f;
    const t_segment& s = m_segments[Locate(time, &u)];
    *out = Vec3Add(Vec3Scale(Get(s, SEG_A), 6.0f * u), Vec3Scale(Get(s, SEG_B), 2.0f));
    return 1;
}

float CTCBSpline::SegmentArcLength(float u, int segment) const
{
    if (segment < 0 || segment >= GetSegmentCount())
        return 0.0f;
    float sum = 0.0f;
    // The weights sum to 1, so sum is an average speed over 0 to u: at a constant speed of 6, u =
    // 0.5 gives a length of 3.
    for (int k = 0; k < 5; ++k)
        sum += c_weights[k] * Vec3Length(Derivative(m_segments[segment], u * c_nodes[k]));
    return u * sum;
}

float CTCBSpline::GetKeyArcLength(int index)
{
    const t_key* key = KeyAt(index);
    if (!key || m_segments.empty())
        return 0.0f;
    float u;
    const int segment = Locate(key->time, &u);
    return m_lengths[segment] + SegmentArcLength(u, segment);
}

float CTCBSpline::FindSegment(float s, int* segment) const
{
    const int count = GetSegmentCount();
    // A curve without segments also reports segment 0, so check GetSegmentCount before using the
    // index.
    if (count == 0 || s <= c_end_tolerance) {
        *segment = 0;
        return 0.0f;
    }
    if (s >= m_total_length - c_end_tolerance) {
        *segment = count - 1;
        return 1.0f;
    }
    int i = 0;
    // With the table 0, 4, 10, s = 7 stops at i = 1 with r = 3 of a length of 6, so the first
    // guess is u = 0.5.
    while (i < count - 1 && s > m_lengths[i + 1])
        ++i;
    *segment = i;
    const float r = s - m_lengths[i];
    const float length = m_lengths[i + 1] - m_lengths[i];
    float u = length > 0.0f ? r / length : 0.0f;
    // Newton's method: arc length grows with u at the rate of the speed, so the error divided by
    // the speed corrects u. The step cap ends a search that does not settle, and a zero speed
    // stops it before the division.
    for (int step = 0; step < c_newton_steps; ++step) {
        const float f = SegmentArcLength(u, i) - r;
        if (std::fabs(f) <= c_length_tolerance)
            break;
        const float speed = Vec3Length(Derivative(m_segments[i], u));
        if (speed == 0.0f)
            break;
        u -= f / speed;
    }
    return u;
}
