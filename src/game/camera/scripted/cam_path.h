// CCamPath: a glide path of the camera scripts, keys of 23 floats (position, pitch, yaw, roll,
// tension, continuity, bias, ease, time, incoming and outgoing tangents of the first six values)
// joined by Kochanek-Bartels tangents and evaluated as cubic Hermite segments.
#pragma once

#include <cstdint>
#include <vector>

struct t_cam_key {
    static constexpr int kValues = 6;
    enum : int { POS = 0, PITCH = 3, YAW = 4, ROLL = 5, TENSION = 6, CONTINUITY = 7, BIAS = 8, EASE = 9, TIME = 10,
                 TAN_IN = 11, TAN_OUT = 17, SIZE = 23 };
    float v[SIZE] = {};
};

class CCamPath {
public:
    CCamPath() { m_keys.reserve(16); }
    void AddKey(const t_cam_key& key) { m_keys.push_back(key); }
    const std::vector<t_cam_key>& GetKeys() const { return m_keys; }
    float GetLastTime() const { return m_keys.empty() ? 0.0f : m_keys.back().v[t_cam_key::TIME]; }
    // Brings the angles of each next key within pi of its predecessor's and computes every key's
    // tangents. Where a time difference to divide by is 0, the weight is 1.
    void ComputeTangents();
    // The six values at path time t → 1; 0 when no segment holds t. A segment whose keys share
    // their time evaluates to its later key.
    int Evaluate(float t, float out[t_cam_key::kValues]) const;

private:
    std::vector<t_cam_key> m_keys;
};
