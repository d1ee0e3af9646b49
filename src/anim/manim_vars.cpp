/*
 * Stores the inputs that graph evaluation reads: fixed arrays reached by index and a map reached
 * by key. Indexed access checks its range, so a bad index reads as zero and a bad write is
 * dropped. Named writes go through Values(), which makes the map, while named lookups leave it
 * unmade and answer null.
 */
#include "anim/manim_vars.h"

namespace {

// Incremented before use, so the first object gets 1. It is a plain counter, not atomic, hence
// construction on one thread.
uint32_t g_last_serial = 0;

} // namespace

void CMAnimNamedValues::SetFloat(uint32_t key, float value) { m_values[key] = {0, Vec3(value, 0.0f, 0.0f)}; }

void CMAnimNamedValues::SetVector(uint32_t key, const Vec3& value) { m_values[key] = {1, value}; }

const float* CMAnimNamedValues::FindFloat(uint32_t key) const
{
    auto found = m_values.find(key);
    // The type has to match as well as the key: after SetVector on a key, FindFloat on it gives
    // null.
    return found != m_values.end() && !found->second.is_vector ? &found->second.value.x : nullptr;
}

const Vec3* CMAnimNamedValues::FindVector(uint32_t key) const
{
    auto found = m_values.find(key);
    return found != m_values.end() && found->second.is_vector ? &found->second.value : nullptr;
}

CMAnimSharedInputs::CMAnimSharedInputs() : m_serial(++g_last_serial) {}

float CMAnimSharedInputs::GetInputFloat(int32_t index) const
{
    return index >= 0 && index < kInputFloats ? m_input_floats[index] : 0.0f;
}

void CMAnimSharedInputs::SetInputFloat(int32_t index, float value)
{
    if (index >= 0 && index < kInputFloats)
        m_input_floats[index] = value;
}

void CMAnimSharedInputs::GetInputVector(int32_t index, Vec3* out) const
{
    *out = index >= 0 && index < kInputVectors ? m_input_vectors[index] : Vec3();
}

void CMAnimSharedInputs::SetOutputVariable(int32_t index, const Vec3& value)
{
    if (index >= 0 && index < kInputVectors)
        m_input_vectors[index] = value;
}

CMAnimNamedValues& CMAnimSharedInputs::Values()
{
    if (!m_values)
        m_values = std::make_unique<CMAnimNamedValues>();
    return *m_values;
}

void CMAnimSharedInputs::SetNamedValue(uint32_t key, float value) { Values().SetFloat(key, value); }

void CMAnimSharedInputs::SetNamedVector(uint32_t key, const Vec3& value) { Values().SetVector(key, value); }

const float* CMAnimSharedInputs::FindNamedFloat(uint32_t key) const
{
    return m_values ? m_values->FindFloat(key) : nullptr;
}

const Vec3* CMAnimSharedInputs::FindNamedVector(uint32_t key) const
{
    return m_values ? m_values->FindVector(key) : nullptr;
}
