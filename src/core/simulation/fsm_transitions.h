// The one-shot state-machine transitions of a simulation object: a list of
// (exported predicate, block if true, block if false) registered by the
// script statement "on" and evaluated in every update. The first transition
// whose predicate selects a non-null block wins; running any event handler
// clears the list. Transitions come and go at every state change of every
// game object, so their records come from a pool shared by all simulation
// objects (CPooledTransitions); the list is parametrised by that source so
// that other sources can be measured against it.
#pragma once

#include "foundation/common/node_pool.h"
#include "foundation/strings/shared_str.h"
#include "script/object/script_object.h"
#include "script/object/script_value.h"

#include <cstdint>
#include <memory>

class CScriptBlock;

// One registered transition. A string parameter points into its own copy of the text.
struct t_fsm_transition {
    static constexpr int32_t kMaxParams = 3;

    t_fsm_transition* next = nullptr;
    const t_script_export* predicate = nullptr;
    CScriptBlock* on_true = nullptr;
    CScriptBlock* on_false = nullptr;
    int32_t count = 0;
    CScriptValue params[kMaxParams];
    CSharedStr texts[kMaxParams];
};

// Transition records from the pool that the simulation objects share (it exists while one of
// them lives).
struct CPooledTransitions {
    static t_fsm_transition* Alloc() { return CSharedNodePool<t_fsm_transition>::Get()->Alloc(); }
    static void Free(t_fsm_transition* record) { CSharedNodePool<t_fsm_transition>::Get()->Free(record); }
};

// A list head (first, last, count and a serial that changes whenever the list is cleared).
template <typename TSource>
class CFsmTransitionList {
public:
    CFsmTransitionList() = default;
    ~CFsmTransitionList() { Clear(); }
    CFsmTransitionList(const CFsmTransitionList&) = delete;
    CFsmTransitionList& operator=(const CFsmTransitionList&) = delete;

    // Appends a transition with copies of the parameters' kinds and words; a string's text and a
    // custom value are copied as well, so nothing is borrowed from the caller → the record.
    t_fsm_transition* Append(const t_script_export* predicate, const t_script_params& params, CScriptBlock* on_true,
                             CScriptBlock* on_false)
    {
        t_fsm_transition* record = TSource::Alloc();
        record->predicate = predicate;
        record->on_true = on_true;
        record->on_false = on_false;
        record->count = params.count < t_fsm_transition::kMaxParams ? params.count : t_fsm_transition::kMaxParams;
        for (int32_t i = 0; i < record->count; ++i) {
            const CScriptValue& value = params.values[i];
            CScriptValue& copy = record->params[i];
            if (value.type == SV_STRING) {
                record->texts[i] = value.value.s;
                copy.type = SV_STRING;
                copy.value.s = record->texts[i].GetText();
            } else {
                copy = value.Clone();
            }
        }
        (m_last ? m_last->next : m_first) = record;
        m_last = record;
        ++m_count;
        return record;
    }

    // Frees every transition.
    void Clear()
    {
        while (m_first) {
            t_fsm_transition* next = m_first->next;
            TSource::Free(m_first);
            m_first = next;
        }
        m_last = nullptr;
        m_count = 0;
        ++m_serial;
    }

    // Walks the transitions in order, calling each predicate through the object with a copy of
    // its parameters, until one selects a non-null block (a non-zero result: the block if true,
    // else the block if false) → that block, or null (also when a predicate cleared the list).
    CScriptBlock* Select(CScriptObject& object)
    {
        const uint32_t serial = m_serial;
        for (t_fsm_transition* record = m_first; record; record = record->next) {
            CScriptValue values[t_fsm_transition::kMaxParams];
            for (int32_t i = 0; i < record->count; ++i)
                values[i] = record->params[i].Clone();
            t_script_params params{values, record->count};
            CScriptValue result;
            object.CallExportFunc(record->predicate, &params, &result);
            if (serial != m_serial)
                return nullptr;
            if (CScriptBlock* block = result.value.i != 0 ? record->on_true : record->on_false)
                return block;
        }
        return nullptr;
    }

    int32_t GetCount() const { return m_count; }
    const t_fsm_transition* GetFirst() const { return m_first; }

private:
    t_fsm_transition* m_first = nullptr;
    t_fsm_transition* m_last = nullptr;
    int32_t m_count = 0;
    uint32_t m_serial = 0;
};
