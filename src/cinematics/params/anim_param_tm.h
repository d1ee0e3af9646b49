// CAnimatableParamTM ("animatable_param_tm"): the track whose keys are whole
// 4x4 transforms. It evaluates a smooth transform at any time by splitting
// every key into translation, rotation and scale (the lengths of the first
// three columns), running a curve through each (tm_curves.h) and
// recombining them; it answers the path queries of the controllers that move
// objects along it (velocity, acceleration, the distance to the next stop)
// and re-times runs of selected keys to an even speed (Linearize, for the
// "speed_linearize" plug-in).
//
// The curves are built lazily: every change of the keys or of the speed
// flags clears the built bit, and every evaluating operation builds them
// first when it is clear. A stop (zero velocity) is made at a key whose
// position or rotation coincides with its neighbour's, and at the first and
// the last key unless the speed at start or at end is set. Keys of equal
// time (a record may hold them) never make a segment of their own: from
// that time on the later key holds.
//
// Record, after the controller's factory and parameter names: INTEGER version
// (1; not checked), INTEGER key count, then per key the time (REALD; read
// from INTEGER, REAL or REALD), 16 numbers of the matrix row by row (REAL;
// read from any number) and INTEGER flags (bit 0 cleared). Numbers a float
// does not hold finitely end the read like a wrong token.
#pragma once

#include "cinematics/curves/tm_curves.h"
#include "cinematics/params/anim_param_keyed.h"
#include "foundation/math/matrix44.h"

#include <string>

// A transform key; a new key holds the identity.
struct t_tm_key {
    Matrix44 matrix{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
    float time = 0.0f;
    uint32_t flags = 0;
};

class CAnimatableParamTM : public CAnimatableParamKeyed<t_tm_key> {
    CV_DECLARE_RTTI()

public:
    using t_key = t_tm_key;
    static constexpr const char* kFactoryName = "animatable_param_tm";
    // The flag byte.
    enum : uint8_t { TM_CURVES_BUILT = 0x1, TM_SPEED_AT_START = 0x2, TM_SPEED_AT_END = 0x4 };

    const char* GetFactoryName() const override { return kFactoryName; }
    // The record (above), then the curves built → 1; 0 at a wrong token (the keys read so far stay,
    // the curves unbuilt).
    int Init(CIStream* stream) override;
    // The keys, the name, the widget text, the property info and the two speed flags; the copy
    // builds its curves on first use.
    CAnimatableParam* Clone() const override;
    // GetMatrix at the time: into a one-item out as one text of 16 "%f" values joined by "," (row by
    // row; the text is this track's, valid until its next GetValue), into an out of 16 items or more
    // as float items 0..15 → 1; 0 without keys or for an out of 0 or 2 to 15 items (nothing written).
    int GetValue(float time, CNTuple& out) override;
    // Replaces the matrix of the key at exactly this time: from a one-item in its text in the same
    // 16-value form (values it does not supply become 0), otherwise from float items 0..15 → 1; 0
    // when there is no such key, the one item is no text or one of the 16 items is missing or not
    // a number.
    int SetKeyValue(float time, const CNTuple& in) override;
    // A key at the time holding the matrix the track evaluated there before (the identity on an
    // empty track); a key already at the time keeps its matrix → 1; 0 for a time not finite.
    int AddKey(float time) override;

    // The interpolated transform → 1; 0 (out untouched) without keys.
    int GetMatrix(float time, Matrix44* out);
    // The first and second derivative of the position with respect to time → 1; 0 (out untouched)
    // without keys. Zero at or after the last key and before the first.
    int GetVelocity(float time, Vec3* out);
    int GetAcceleration(float time, Vec3* out);
    // The path length from the position at the time (a negative time counts as 0) to the next key
    // where the motion stops, and that key's time into *stop_time when given; 1e9 (stop time
    // untouched) without a following stop or with fewer than two keys.
    float GetDistanceToNextStop(float time, float* stop_time);
    // Speed at start and at end (flag bits 1 and 2 from the low bits of the two ints); the curves
    // are rebuilt on their next use.
    void SetSpeedAtEnds(int speed_at_start, int speed_at_end);
    // Rebuilds the three curves from the keys → 1; 0 without keys (the curves stay unbuilt).
    int BuildCurves();
    // Re-times every run of at least three keys (a key with non-zero flags, then the following
    // selected keys) so that the inner keys sit where an even speed along the path puts them,
    // rounded to 0.1 s; the runs' end keys stay; then the curves are rebuilt → 1.
    int Linearize();
    uint8_t GetFlags() const { return m_flags; }

protected:
    bool ReadKeyValue(CIStream* stream, t_key* key) override;
    bool WriteKeyValue(COStream* stream, const t_key& key) override;
    void OnKeysChanged() override { m_flags &= uint8_t(~TM_CURVES_BUILT); }

private:
    // Builds the curves when the built bit is clear → 1 when they are built.
    int EnsureCurves() { return (m_flags & TM_CURVES_BUILT) || BuildCurves(); }

    CTMVectorCurve m_position;
    CTMVectorCurve m_scale;
    CTMRotationCurve m_rotation;
    uint8_t m_flags = 0;
    std::string m_value_text;  // the one-text value of the last GetValue
};
