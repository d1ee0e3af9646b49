// Where graph inputs find the values that the owners of animated objects
// set: the shared inputs of a meta-animation sequencer (32 floats, 8
// vectors, the named values and the serial that fixes the sequencer's noise
// phase), which every graph the sequencer runs reads, and the user variables
// of one graph instance (8 floats, 4 vectors). The meta-animation sequencer
// derives from CMAnimSharedInputs and its graph instances from
// CMAnimUserVars; an evaluation record points at both. Main thread only.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

// Named values keyed by the case-sensitive Crc32 of the name; each holds a float or a vector.
class CMAnimNamedValues {
public:
    // Stores the value under the key, replacing what the key held (of either type).
    void SetFloat(uint32_t key, float value);
    void SetVector(uint32_t key, const Vec3& value);
    // The value of that type stored under the key, or null (none, or one of the other type).
    const float* FindFloat(uint32_t key) const;
    const Vec3* FindVector(uint32_t key) const;

private:
    struct t_value {
        int32_t is_vector;
        Vec3 value;  // a float in x
    };
    std::unordered_map<uint32_t, t_value> m_values;
};

class CMAnimSharedInputs {
public:
    static constexpr int32_t kInputFloats = 32;
    static constexpr int32_t kInputVectors = 8;

    // Zero inputs, no named values, the next serial of the process (1 for the first object).
    CMAnimSharedInputs();
    virtual ~CMAnimSharedInputs() = default;
    CMAnimSharedInputs(const CMAnimSharedInputs&) = delete;
    CMAnimSharedInputs& operator=(const CMAnimSharedInputs&) = delete;

    // The float at the index; 0 outside 0-31.
    float GetInputFloat(int32_t index) const;
    // Sets the float at the index; ignored outside 0-31.
    void SetInputFloat(int32_t index, float value);
    // The vector at the index into *out; the zero vector outside 0-7.
    void GetInputVector(int32_t index, Vec3* out) const;
    // Sets the vector at the index (graph nodes store their outputs so); ignored outside 0-7.
    void SetOutputVariable(int32_t index, const Vec3& value);

    // Stores a named value (the map is made by the first write).
    void SetNamedValue(uint32_t key, float value);
    void SetNamedVector(uint32_t key, const Vec3& value);
    // The stored value of that type, or null.
    const float* FindNamedFloat(uint32_t key) const;
    const Vec3* FindNamedVector(uint32_t key) const;
    // The named values, null before the first write (what evaluation records point at).
    const CMAnimNamedValues* GetNamedValues() const { return m_values.get(); }

    // A number of this object unique in the process and the same in every run that makes the
    // objects in the same order (the noise phase of expression inputs hashes it).
    uint32_t GetSerial() const { return m_serial; }

private:
    // The named values, made on first use.
    CMAnimNamedValues& Values();

    float m_input_floats[kInputFloats] = {};
    Vec3 m_input_vectors[kInputVectors];
    std::unique_ptr<CMAnimNamedValues> m_values;
    uint32_t m_serial;
};

// The user variables of one graph instance, zero when it starts.
struct CMAnimUserVars {
    static constexpr int32_t kUserFloats = 8;
    static constexpr int32_t kUserVectors = 4;

    float m_user_floats[kUserFloats] = {};
    Vec3 m_user_vectors[kUserVectors];
};
