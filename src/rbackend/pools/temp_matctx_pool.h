// The renderer's temporary material-context pool: a fixed array of material
// contexts that the frame passes take without allocating (Alloc) and give
// back all at once (Reset, at the start of each frame). A context handed out
// comes reset; the passes fill and read it. The temporary shader pool is the
// render library's CShaderPoolImp (render/shader/shader_pool.h), which works
// the same way. Main thread only.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <memory>

// A material context as the frame passes use it.
struct t_mat_ctx {
    uint32_t slots[8];
    uint8_t flags[8];
    uint8_t stages[8];
    uint8_t extra;
    uint16_t value;

    // Slots and flags 0, stages 0..7, the extra byte and the value 0.
    void Clear();
};

class CTempMatCtxPool : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    CTempMatCtxPool() = default;
    ~CTempMatCtxPool() override;
    CTempMatCtxPool(const CTempMatCtxPool&) = delete;
    CTempMatCtxPool& operator=(const CTempMatCtxPool&) = delete;

    // Allocates capacity contexts (a negative capacity counts as 0), none handed out → 1; 0 when
    // memory runs out (the pool is then empty).
    int Init(int capacity);
    // None handed out.
    void Reset() { m_used = 0; }
    // The next context, reset, or null when all are handed out.
    t_mat_ctx* Alloc();
    // Capacity minus the contexts handed out.
    int GetFree() const { return m_capacity - m_used; }

private:
    std::unique_ptr<t_mat_ctx[]> m_contexts;
    int m_capacity = 0;
    int m_used = 0;
};
