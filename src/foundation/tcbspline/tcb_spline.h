// CTCBSpline: a Kochanek-Bartels (tension, continuity, bias) spline through
// 3-D keys at strictly increasing times. Build turns the keys into one cubic
// segment per pair of inner keys (the first and last key only shape
// tangents); the spline then gives positions and derivatives at a time,
// arc lengths, and the parameter at which an arc length is reached.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <list>
#include <vector>

class CTCBSpline : public CBaseObject {
public:
    struct t_key {
        Vec3 position;
        float tension = 0.0f;
        float continuity = 0.0f;
        float bias = 0.0f;
        float time = 0.0f;
        float extra_value = 0.0f;  // carried for the owner
        int32_t extra_flags = 0;   // carried for the owner
    };

    // Cubic P(u) = ((a u + b) u + c) u + d on u in [0, 1]: d in 0-2, c in 3-5, b in 6-8,
    // a in 9-11, then start time, end time, duration and an unused float.
    struct t_segment {
        float v[16];
    };

    // Appends a key.
    void AddKey(float time, const Vec3& position, float tension, float bias, float continuity,
                float extra_value, int32_t extra_flags);
    // Adds a copy of the key at the end (at_end set) or at the front.
    void AddKey(const t_key& key, int at_end);
    // The key's fields; 0 (outputs untouched) for an index outside the list.
    int GetKey(int index, float* time, Vec3* position, float* tension, float* bias,
               float* continuity, float* extra_value, int32_t* extra_flags) const;
    // Overwrites every field of the key; 0 for an index outside the list.
    int SetKey(int index, const t_key& key);
    int SetKeyPosition(int index, const Vec3& position);
    int SetTension(int index, float value);
    int SetContinuity(int index, float value);
    int SetBias(int index, float value);
    int SetExtraValue(int index, float value);
    int SetExtraFlags(int index, int32_t value);
    // Field of the key; 0 for an index outside the list.
    float GetTension(int index) const;
    float GetContinuity(int index) const;
    float GetBias(int index) const;
    float GetExtraValue(int index) const;
    // The key itself, or null for an index outside the list.
    t_key* GetKeyNode(int index);
    // Removes the key and renumbers the remaining keys' times 0, 1, 2, ...; 0 when absent.
    int RemoveKey(int index);
    int RemoveKey(const t_key* key);
    // Removes every key.
    void ClearKeys();
    int GetKeyCount() const { return static_cast<int>(m_keys.size()); }

    // Computes the segments and the length table: 1, or 0 with fewer than four
    // keys or times that do not strictly increase (the previous curve stays).
    int Build();
    // Position, dP/du and d2P/du2 at the time (clamped to the curve); 0 before a successful Build.
    int Evaluate(float time, Vec3* out);
    int EvaluateTangent(float time, Vec3* out);
    int EvaluateSecond(float time, Vec3* out);
    // Arc length of the segment from 0 to u (5-point Gauss-Legendre).
    float SegmentArcLength(float u, int segment) const;
    // Arc length from the curve start to the key's time.
    float GetKeyArcLength(int index);
    // The segment and its parameter u at which the arc length s is reached (within 0.01).
    float FindSegment(float s, int* segment) const;

    int GetSegmentCount() const { return static_cast<int>(m_segments.size()); }
    const t_segment& GetSegment(int i) const { return m_segments[i]; }
    float GetTotalLength() const { return m_total_length; }

private:
    const t_key* KeyAt(int index) const;
    t_key* KeyAt(int index);
    // Finds the segment of the time and u in it; the segment becomes the last found.
    int Locate(float time, float* u);
    static Vec3 Derivative(const t_segment& s, float u);

    std::list<t_key> m_keys;
    std::vector<t_segment> m_segments;
    std::vector<float> m_lengths;  // L[0] = 0, L[i + 1] = L[i] + length of segment i
    float m_total_length = 0.0f;
    int m_last_found = -1;
};
