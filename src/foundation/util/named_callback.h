// A callback with a name: a target object and a function bound to it, called
// with a pointer to a record that the caller and the function agree on. The
// navigation graph's cost objects are such callbacks (its two defaults are
// "CNavigGraphDefaultCostEstimation" and "CNavigGraphDefaultCostEvaluation");
// a custom one is made with new, named right after construction and deleted
// by its owner.
#pragma once

#include <cstdint>

class CNamedCallback {
public:
    // The bound function: the target given at construction and the caller's record → its result.
    using Function = int32_t (*)(void* target, void* record);

    CNamedCallback(void* target, Function function) : m_target(target), m_function(function) {}
    // Releases what the callback holds (nothing here; derived callbacks may hold more).
    virtual ~CNamedCallback() = default;
    CNamedCallback(const CNamedCallback&) = delete;
    CNamedCallback& operator=(const CNamedCallback&) = delete;

    // The bound function's answer for the record; 0 without a function.
    int32_t Invoke(void* record) { return m_function ? m_function(m_target, record) : 0; }
    // Keeps the pointer, not a copy: the text must outlive the callback (a literal, usually).
    void SetName(const char* name) { m_name = name; }
    // The name given by SetName, or null.
    const char* GetName() const { return m_name; }
    void* GetTarget() const { return m_target; }

private:
    void* m_target;
    Function m_function;
    const char* m_name = nullptr;
};
