// The state stacks of the render device: four save slots per render-state id
// and per (sampler, kind) pair, and one colour- and one alpha-operation stack
// shared by every texture stage.
//
// The depth is guarded: a fifth save, a pop at depth 0 and a reapply at
// depth 4 are refused with a message and answer 0, where an unguarded stack
// would write past its slots or read before them.
#include "render/rend_device.h"

#include "foundation/kernel/assert.h"

namespace {

constexpr const char* kRendStateStacksSource = "renderer";

// Index of an id in the render-state stacks; an internal error outside 0-49.
int RenderStateSlot(int id)
{
    if (id < 0 || id >= kRenderStateSlots)
        AssertFailed(kRendStateStacksSource, __LINE__);
    return id;
}

} // namespace

int CRendDevice::SamplerSlot(int sampler, int kind)
{
    if (kind < 0 || kind >= kSamplerKinds || sampler < 0 || sampler >= kSamplerCount)
        AssertFailed(kRendStateStacksSource, __LINE__);
    return sampler * kSamplerKinds + kind;
}

// ---- render states ----

int CRendDevice::SaveRenderState(int id)
{
    const RSValue value = GetRenderState(id);
    const int slot = RenderStateSlot(id);
    if (m_rs_depth[slot] >= kStateStackDepth) {
        Error("render-state stack overflow (id %d)", id);
        return 0;
    }
    m_rs_stack[slot][m_rs_depth[slot]++] = value;
    return 1;
}

int CRendDevice::PushRenderState(int id, RSValue value)
{
    if (!SaveRenderState(id))
        return 0;
    return SetRenderState(id, value);
}

int CRendDevice::PopRenderState(int id)
{
    const int slot = RenderStateSlot(id);
    if (m_rs_depth[slot] <= 0) {
        Error("render-state stack underflow (id %d)", id);
        return 0;
    }
    SetRenderState(id, m_rs_stack[slot][--m_rs_depth[slot]]);
    return 1;
}

int CRendDevice::ReapplyRenderState(int id)
{
    const int slot = RenderStateSlot(id);
    if (m_rs_depth[slot] >= kStateStackDepth) {
        Error("render-state stack overflow (id %d)", id);
        return 0;
    }
    SetRenderState(id, m_rs_stack[slot][m_rs_depth[slot]]);
    return 1;
}

// ---- sampler states ----

int CRendDevice::SaveSamplerState(int sampler, int kind)
{
    const int slot = SamplerSlot(sampler, kind);
    const RSValue value = GetSamplerState(sampler, kind);
    if (m_sampler_depth[slot] >= kStateStackDepth) {
        Error("sampler-state stack overflow (sampler %d, kind %d)", sampler, kind);
        return 0;
    }
    m_sampler_stack[slot][m_sampler_depth[slot]++] = value;
    return 1;
}

int CRendDevice::PushSamplerState(int sampler, int kind, RSValue value)
{
    if (!SaveSamplerState(sampler, kind))
        return 0;
    return SetSamplerState(sampler, kind, value);
}

int CRendDevice::PopSamplerState(int sampler, int kind)
{
    const int slot = SamplerSlot(sampler, kind);
    if (m_sampler_depth[slot] <= 0) {
        Error("sampler-state stack underflow (sampler %d, kind %d)", sampler, kind);
        return 0;
    }
    SetSamplerState(sampler, kind, m_sampler_stack[slot][--m_sampler_depth[slot]]);
    return 1;
}

int CRendDevice::ReapplySamplerState(int sampler, int kind)
{
    const int slot = SamplerSlot(sampler, kind);
    if (m_sampler_depth[slot] >= kStateStackDepth) {
        Error("sampler-state stack overflow (sampler %d, kind %d)", sampler, kind);
        return 0;
    }
    SetSamplerState(sampler, kind, m_sampler_stack[slot][m_sampler_depth[slot]]);
    return 1;
}

// ---- texture-stage operations: the stage is not recorded, so a pop names the stage its push named ----

int CRendDevice::PushStageColorOp(int stage, int op)
{
    m_color_op_stack.push_back(GetStageColorOp(stage));
    SetStageColorOp(stage, op);
    return 1;
}

int CRendDevice::PopStageColorOp(int stage)
{
    return PopStageOp(m_color_op_stack, stage, 0);
}

int CRendDevice::PushStageAlphaOp(int stage, int op)
{
    m_alpha_op_stack.push_back(GetStageAlphaOp(stage));
    SetStageAlphaOp(stage, op);
    return 1;
}

int CRendDevice::PopStageAlphaOp(int stage)
{
    return PopStageOp(m_alpha_op_stack, stage, 1);
}

int CRendDevice::PopStageOp(std::vector<int32_t>& stack, int stage, int alpha)
{
    if (stack.empty())
        return 0;
    const int32_t op = stack.back();
    stack.pop_back();
    return alpha ? SetStageAlphaOp(stage, op) : SetStageColorOp(stage, op);
}
