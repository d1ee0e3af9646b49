/*
 * Keeps a curve through keys and answers where it runs, by spline parameter or by arc length. Keys
 * are stored in the object's local space: edits convert world positions on the way in, and the
 * point queries convert back. Build must succeed before the curve is evaluated; until then the
 * point queries fall back on the first key and the length queries on 0. Key edits do not call
 * Build, but those that can change the shape drop the cached bounds, which GetLocalBounds works
 * out again on demand.
 */
#include "cinematics/trajectory/trajectory.h"

#include "cinematics/params/track_record.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"

#include <algorithm>

CRTTI CTrajectory::ms_rtti("CTrajectory", sizeof(CTrajectory), &CSceneObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_trajectory_registered = AddSceneLink(RegisterSceneClassFactory<CTrajectory>);

constexpr int kTrajectoryBoundSamples = 1000;
constexpr float kTrajectoryBoundHalfSize = 0.5f;

Vec3 TrajectorySegmentPart(const CTCBSpline& spline, int segment, int first)
{
    const float* v = spline.GetSegment(segment).v;
    return Vec3(v[first], v[first + 1], v[first + 2]);
}

// The record's seven numbers of a key → true.
bool ReadTrajectoryKey(CIStream* stream, float numbers[7])
{
    for (int i = 0; i < 7; ++i)
        if (!ReadTrackFloat(stream, &numbers[i]))
            return false;
    return true;
}

}  // namespace

CTrajectory::CTrajectory(CScene* scene) : CSceneObject(scene), m_spline(std::make_unique<CTCBSpline>())
{
    SetRtFlags(GetRtFlags() | SO_NO_SUBDIVISION);
}

CTrajectory::~CTrajectory() = default;

// Makes an empty spline on demand, so callers do not meet null after ReleaseSpline. The reference
// is good only until ReleaseSpline or CopyTrajectory replaces the spline.
CTCBSpline& CTrajectory::Spline()
{
    if (!m_spline)
        m_spline = std::make_unique<CTCBSpline>();
    return *m_spline;
}

CSceneObject* CTrajectory::Clone(CScene* scene, int)
{
    CTrajectory* copy = NewSceneObject<CTrajectory>(scene ? scene : GetScene());
    if (copy)
        copy->CopyTrajectory(this);
    return copy;
}

int CTrajectory::GetLocalBounds(Vec3* min, Vec3* max)
{
    const Vec3 half(kTrajectoryBoundHalfSize, kTrajectoryBoundHalfSize, kTrajectoryBoundHalfSize);
    // Without a built curve the answer is a cube of side 1 round the local origin, and it is not
    // cached.
    if (!m_built) {
        *min = Vec3Scale(half, -1.0f);
        *max = half;
        return 0;
    }
    if (m_bounds_valid) {
        *min = m_bounds_min;
        *max = m_bounds_max;
        return 0;
    }
    CTCBSpline& spline = Spline();
    // The parameter runs from 0 to the key count minus 2, which fits the key times Init gives out
    // from -1 upwards. Five keys have the times -1 to 3: the step is 3 / 999, sample 999 lands on
    // 3, and the stretch before 0 is not sampled.
    const float step = float(spline.GetKeyCount() - 2) / float(kTrajectoryBoundSamples - 1);
    for (int i = 0; i < kTrajectoryBoundSamples; ++i) {
        Vec3 point;
        spline.Evaluate(float(i) * step, &point);
        const Vec3 low = Vec3Sub(point, half), high = Vec3Add(point, half);
        if (i == 0) {
            m_bounds_min = low;
            m_bounds_max = high;
            continue;
        }
        m_bounds_min = Vec3(std::min(m_bounds_min.x, low.x), std::min(m_bounds_min.y, low.y),
                            std::min(m_bounds_min.z, low.z));
        m_bounds_max = Vec3(std::max(m_bounds_max.x, high.x), std::max(m_bounds_max.y, high.y),
                            std::max(m_bounds_max.z, high.z));
    }
    m_bounds_valid = true;
    *min = m_bounds_min;
    *max = m_bounds_max;
    return 1;
}

int CTrajectory::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    // Released before reading, so a failed read cannot leave the old curve marked as built. Keys
    // read before a syntax error stay in the new spline, unbuilt.
    ReleaseSpline();
    int32_t version = 0, count = 0, user_value = 0;
    bool ok = ReadHelperRecordHead(this, stream, &version) && NextTokenOf(stream, TK_INTEGER, &count) &&
              count >= 0 && NextTokenOf(stream, TK_INTEGER, &user_value);
    if (ok)
        m_user_value = user_value;
    CTCBSpline& spline = Spline();
    for (int32_t i = 0; ok && i < count; ++i) {
        float n[7];
        ok = ReadTrajectoryKey(stream, n);
        // Times are not in the record: key i gets i - 1, so the first key sits at -1 and the
        // second at 0. The numbers after the position are tension, bias, continuity and the extra
        // value, in the order WriteRecord puts them out.
        if (ok)
            spline.AddKey(float(i - 1), Vec3(n[0], n[1], n[2]), n[3], n[4], n[5], n[6], 0);
    }
    ok = ok && NextTokenOf(stream, TK_RBRACE);
    if (!ok) {
        Error("%s: syntax error", "CTrajectory::Init");
        return 0;
    }
    // A curve that cannot be built is reported, yet the record counts as read: the result 1 does
    // not prove that the curve can be evaluated.
    if (!Build())
        Error("Invalid trajectory \"%s\"", GetName() ? GetName() : "");
    return 1;
}

int CTrajectory::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    CTCBSpline& spline = Spline();
    if (!WriteHelperRecordHead(this, stream, kRecordVersion) || !stream->WriteInt(spline.GetKeyCount()) ||
        !stream->WriteInt(m_user_value))
        return 0;
    for (int i = 0; i < spline.GetKeyCount(); ++i) {
        const CTCBSpline::t_key& key = *spline.GetKeyNode(i);
        const float numbers[7] = {key.position.x, key.position.y, key.position.z, key.tension,
                                  key.bias,       key.continuity, key.extra_value};
        for (float number : numbers)
            if (!stream->WriteFloat(number))
                return 0;
    }
    return stream->Printf("}\n") ? 1 : 0;
}

void CTrajectory::CopyTrajectory(CTrajectory* other)
{
    m_spline = std::make_unique<CTCBSpline>(other->Spline());
    m_built = other->m_built;
    m_user_value = other->m_user_value;
    InvalidateBounds();
}

void CTrajectory::ReleaseSpline()
{
    m_spline.reset();
    m_built = 0;
    InvalidateBounds();
}

int CTrajectory::GetKeyCount() { return Spline().GetKeyCount(); }

Vec3 CTrajectory::ToLocal(const Vec3& world_position) { return GetInvWorldTM().TransformPoint(world_position); }

CTCBSpline::t_key CTrajectory::ToSplineKey(const t_key_record& key)
{
    CTCBSpline::t_key stored;
    stored.position = ToLocal(key.position);
    stored.tension = key.tension;
    stored.continuity = key.continuity;
    stored.bias = key.bias;
    stored.time = key.time;
    stored.extra_value = key.user_param;
    stored.extra_flags = key.flags;
    return stored;
}

void CTrajectory::AddKey(const t_key_record& key, int at_end)
{
    // The first key moves the object itself to the key. This has to happen before ToSplineKey,
    // which converts through the inverse world matrix: with no parent, a first key at (5, 0, 0) is
    // stored as (0, 0, 0) and a second at (7, 0, 0) as (2, 0, 0).
    if (Spline().GetKeyCount() == 0) {
        Matrix44 placement;
        placement.SetIdentity();
        placement.SetTranslation(key.position);
        SetLocalTransformUpdateLinks(placement, 1);
    }
    Spline().AddKey(ToSplineKey(key), at_end);
    InvalidateBounds();
}

int CTrajectory::RemoveKeyNode(const CTCBSpline::t_key* key)
{
    InvalidateBounds();
    return Spline().RemoveKey(key);
}

int CTrajectory::RemoveKey(int index)
{
    InvalidateBounds();
    return Spline().RemoveKey(index);
}

int CTrajectory::GetKey(int index, t_key_record* out)
{
    const CTCBSpline::t_key* key = Spline().GetKeyNode(index);
    if (!key)
        return 0;
    out->position = GetWorldTM().TransformPoint(key->position);
    out->tension = key->tension;
    out->continuity = key->continuity;
    out->bias = key->bias;
    out->time = key->time;
    out->user_param = key->extra_value;
    out->flags = key->extra_flags;
    return 1;
}

int CTrajectory::SetKey(int index, const t_key_record& key)
{
    InvalidateBounds();
    return Spline().SetKey(index, ToSplineKey(key));
}

// Horner's scheme for d + c u + b u^2 + a u^3, with the segment's twelve floats ordered d, c, b,
// a. On one axis with a = 1, b = 2, c = 3, d = 4 and u = 0.5 the steps give 2.5, 4.25 and finally
// 6.125.
Vec3 CTrajectory::EvalPosition(float u, int segment, const CTCBSpline& spline)
{
    const Vec3 d = TrajectorySegmentPart(spline, segment, 0), c = TrajectorySegmentPart(spline, segment, 3);
    const Vec3 b = TrajectorySegmentPart(spline, segment, 6), a = TrajectorySegmentPart(spline, segment, 9);
    return Vec3Add(Vec3Scale(Vec3Add(Vec3Scale(Vec3Add(Vec3Scale(a, u), b), u), c), u), d);
}

// The derivative of EvalPosition by u, c + 2 b u + 3 a u^2; the same numbers give 3 + 2 + 0.75 =
// 5.75.
Vec3 CTrajectory::EvalDerivative(float u, int segment, const CTCBSpline& spline)
{
    const Vec3 c = TrajectorySegmentPart(spline, segment, 3), b = TrajectorySegmentPart(spline, segment, 6);
    const Vec3 a = TrajectorySegmentPart(spline, segment, 9);
    return Vec3Add(c, Vec3Add(Vec3Scale(b, 2.0f * u), Vec3Scale(a, 3.0f * u * u)));
}

void CTrajectory::LocalFrame(float at, bool by_length, Vec3* position, Vec3* first, Vec3* second)
{
    *position = *first = *second = Vec3(0.0f, 0.0f, 0.0f);
    CTCBSpline& spline = Spline();
    if (!m_built) {
        if (const CTCBSpline::t_key* key = spline.GetKeyNode(0))
            *position = key->position;
        return;
    }
    if (!by_length) {
        spline.Evaluate(at, position);
        spline.EvaluateTangent(at, first);
        spline.EvaluateSecond(at, second);
        return;
    }
    int segment = 0;
    // The length only selects the segment and its u; the derivatives below are still taken by u,
    // so their size is not per unit of length.
    const float u = spline.FindSegment(at, &segment);
    *position = EvalPosition(u, segment, spline);
    *first = EvalDerivative(u, segment, spline);
    *second = Vec3Add(Vec3Scale(TrajectorySegmentPart(spline, segment, 6), 2.0f),
                      Vec3Scale(TrajectorySegmentPart(spline, segment, 9), 6.0f * u));
}

void CTrajectory::FrameToWorld(Vec3* position, Vec3* first, Vec3* second)
{
    // Only the position takes the translation; the derivatives are directions and are just
    // rotated.
    const Matrix44& world = GetWorldTM();
    *position = world.TransformPoint(*position);
    *first = Mat34RotateVector(world, *first);
    *second = Mat34RotateVector(world, *second);
}

int CTrajectory::PointAt(float at, bool by_length, Vec3* out, int mode, const char* operation)
{
    // An unknown mode is caught before anything is computed, so out keeps its value. The direction
    // is the first derivative as it stands, not scaled to length 1.
    if (mode != POINT_POSITION && mode != POINT_DIRECTION) {
        Error("%s: unknown mode %d", operation, mode);
        return 0;
    }
    Vec3 position, first, second;
    LocalFrame(at, by_length, &position, &first, &second);
    FrameToWorld(&position, &first, &second);
    *out = mode == POINT_POSITION ? position : first;
    return 1;
}

int CTrajectory::PointAtParam(float t, Vec3* out, int mode)
{
    return PointAt(t, false, out, mode, "CTrajectory::PointAtParam");
}

int CTrajectory::PointAtLength(float length, Vec3* out, int mode)
{
    return PointAt(length, true, out, mode, "CTrajectory::PointAtLength");
}

int CTrajectory::FrameAtParam(float t, Vec3* position, Vec3* first, Vec3* second)
{
    LocalFrame(t, false, position, first, second);
    FrameToWorld(position, first, second);
    return 1;
}

int CTrajectory::FrameAtLength(float length, Vec3* position, Vec3* first, Vec3* second)
{
    LocalFrame(length, true, position, first, second);
    FrameToWorld(position, first, second);
    return 1;
}

int CTrajectory::SetKeyPosition(int index, const Vec3& world_position)
{
    InvalidateBounds();
    return Spline().SetKeyPosition(index, ToLocal(world_position));
}

int CTrajectory::SetKeyTension(int index, float value)
{
    InvalidateBounds();
    return Spline().SetTension(index, value);
}

int CTrajectory::SetKeyContinuity(int index, float value)
{
    InvalidateBounds();
    return Spline().SetContinuity(index, value);
}

int CTrajectory::SetKeyBias(int index, float value)
{
    InvalidateBounds();
    return Spline().SetBias(index, value);
}

int CTrajectory::SetKeyUserParam(int index, float value) { return Spline().SetExtraValue(index, value); }
int CTrajectory::SetKeyFlag(int index, int32_t value) { return Spline().SetExtraFlags(index, value); }
float CTrajectory::GetKeyTension(int index) { return Spline().GetTension(index); }
float CTrajectory::GetKeyContinuity(int index) { return Spline().GetContinuity(index); }
float CTrajectory::GetKeyBias(int index) { return Spline().GetBias(index); }
float CTrajectory::GetKeyUserParam(int index) { return Spline().GetExtraValue(index); }

float CTrajectory::GetLengthAtKey(int index) { return m_built ? Spline().GetKeyArcLength(index) : 0.0f; }

// The node is the stored key, with its position in local space; a change made through the pointer
// does not drop the cached bounds.
CTCBSpline::t_key* CTrajectory::GetKeyNode(int index) { return Spline().GetKeyNode(index); }

int CTrajectory::Build()
{
    // Taken from the spline's result each time, so a failed rebuild puts the queries back on their
    // unbuilt answers.
    m_built = Spline().Build();
    InvalidateBounds();
    return m_built;
}

float CTrajectory::GetTotalLength() { return m_built ? Spline().GetTotalLength() : 0.0f; }
