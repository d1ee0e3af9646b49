// The fixed-function texture-stage operations by the device's codes 1-30,
// with their capability checks, and the save and restore of a stage's seven
// states.
#include "render/dx8/rend_device_dx8.h"

#include "platform/d3d9/d3d9.h"
#include "render/caps/caps_record.h"
#include "render/dx8/state_map.h"

// One code's row in one of the three setters' tables. An op of 0 without a
// flag is a no-op that answers 1.
struct t_stage_op_row {
    uint32_t op;    // the Direct3D operation set
    uint32_t cap;   // the Direct3D operation whose capability flag must be set, 0 for none
    uint8_t flags;  // kStage0Refused ...
};

namespace {

constexpr uint8_t kStage0Refused = 0x1;     // stage 0 answers 0
constexpr uint8_t kAnswersOne = 0x2;        // answers 1 whatever Direct3D says
constexpr uint8_t kModulateFallback = 0x4;  // without the capability MODULATE is set instead
constexpr uint8_t kReplicateArg1 = 0x8;     // colour argument 1 becomes the texture's alpha first
constexpr uint8_t kSelectOrDisable = 0x10;  // the alpha operation: SELECTARG1 on stage 0, DISABLE elsewhere

// The tables are indexed directly by code and have a slot for code 0, hence their size of
// kLastCode + 1. A new code needs a row at the same position in all four.
constexpr int kLastCode = STAGEOP_REPLICATEALPHA;

// The operations of codes 7-11 and 17-24, which set what they name.
constexpr t_stage_op_row Capped(uint32_t op)
{
    // The operation is its own condition: Capped(D3DTOP_ADD) sets ADD only where the device
    // reports ADD.
    return {op, op, 0};
}
constexpr t_stage_op_row Plain(uint32_t op, uint8_t flags = 0)
{
    // No capability is asked for, so the operation goes straight to Direct3D, whose result decides
    // the answer unless a flag overrides it.
    return {op, 0, flags};
}
constexpr t_stage_op_row kNoOp = {0, 0, 0};

// SetTextureStageOperation (the colour operation), by code 0-30.
constexpr t_stage_op_row kColorOps[kLastCode + 1] = {
    kNoOp,
    Plain(D3DTOP_DISABLE),
    Plain(D3DTOP_SELECTARG1),
    Plain(D3DTOP_SELECTARG2),
    Capped(D3DTOP_MODULATE),
    {D3DTOP_MODULATE2X, D3DTOP_MODULATE2X, kModulateFallback | kAnswersOne},
    {D3DTOP_MODULATE4X, D3DTOP_MODULATE4X, kModulateFallback | kAnswersOne},
    Capped(D3DTOP_ADD),
    Capped(D3DTOP_ADDSIGNED),
    Capped(D3DTOP_ADDSIGNED2X),
    Capped(D3DTOP_SUBTRACT),
    Capped(D3DTOP_ADDSMOOTH),
    Capped(D3DTOP_BLENDDIFFUSEALPHA),
    Capped(D3DTOP_BLENDTEXTUREALPHA),
    kNoOp,
    kNoOp,
    Capped(D3DTOP_BLENDCURRENTALPHA),
    Capped(D3DTOP_PREMODULATE),
    Capped(D3DTOP_MODULATEALPHA_ADDCOLOR),
    Capped(D3DTOP_MODULATECOLOR_ADDALPHA),
    Capped(D3DTOP_MODULATEINVALPHA_ADDCOLOR),
    Capped(D3DTOP_MODULATEINVCOLOR_ADDALPHA),
    Capped(D3DTOP_BUMPENVMAP),
    Capped(D3DTOP_BUMPENVMAPLUMINANCE),
    Capped(D3DTOP_DOTPRODUCT3),
    Plain(D3DTOP_SELECTARG2, kStage0Refused),
    Plain(D3DTOP_SELECTARG1),
    Plain(D3DTOP_MODULATECOLOR_ADDALPHA, kStage0Refused),
    Plain(D3DTOP_MODULATEALPHA_ADDCOLOR),
    Plain(D3DTOP_MODULATE, kReplicateArg1 | kAnswersOne),
    Plain(D3DTOP_SELECTARG1, kReplicateArg1 | kAnswersOne),
};

// SetStageColorOp: as above, but codes 5 and 6 are refused without their capability, 17-24 set
// without a capability test, and 29 does nothing.
constexpr t_stage_op_row kStageColorOps[kLastCode + 1] = {
    kNoOp,
    Plain(D3DTOP_DISABLE),
    Plain(D3DTOP_SELECTARG1),
    Plain(D3DTOP_SELECTARG2),
    Capped(D3DTOP_MODULATE),
    Capped(D3DTOP_MODULATE2X),
    Capped(D3DTOP_MODULATE4X),
    Capped(D3DTOP_ADD),
    Capped(D3DTOP_ADDSIGNED),
    Capped(D3DTOP_ADDSIGNED2X),
    Capped(D3DTOP_SUBTRACT),
    Capped(D3DTOP_ADDSMOOTH),
    Capped(D3DTOP_BLENDDIFFUSEALPHA),
    Capped(D3DTOP_BLENDTEXTUREALPHA),
    kNoOp,
    kNoOp,
    Capped(D3DTOP_BLENDCURRENTALPHA),
    Plain(D3DTOP_PREMODULATE),
    Plain(D3DTOP_MODULATEALPHA_ADDCOLOR),
    Plain(D3DTOP_MODULATECOLOR_ADDALPHA),
    Plain(D3DTOP_MODULATEINVALPHA_ADDCOLOR),
    Plain(D3DTOP_MODULATEINVCOLOR_ADDALPHA),
    Plain(D3DTOP_BUMPENVMAP),
    Plain(D3DTOP_BUMPENVMAPLUMINANCE),
    Plain(D3DTOP_DOTPRODUCT3),
    Plain(D3DTOP_SELECTARG2, kStage0Refused),
    Plain(D3DTOP_SELECTARG1),
    Plain(D3DTOP_MODULATECOLOR_ADDALPHA, kStage0Refused),
    Plain(D3DTOP_MODULATEALPHA_ADDCOLOR),
    kNoOp,
    Plain(D3DTOP_SELECTARG1, kReplicateArg1 | kAnswersOne),
};

// SetStageAlphaOp.
constexpr t_stage_op_row kStageAlphaOps[kLastCode + 1] = {
    kNoOp,
    Plain(D3DTOP_DISABLE),
    Plain(D3DTOP_SELECTARG1),
    Plain(D3DTOP_SELECTARG2),
    Capped(D3DTOP_MODULATE),
    Capped(D3DTOP_MODULATE2X),
    Capped(D3DTOP_MODULATE4X),
    Capped(D3DTOP_ADD),
    Capped(D3DTOP_ADDSIGNED),
    Capped(D3DTOP_ADDSIGNED2X),
    Capped(D3DTOP_SUBTRACT),
    Capped(D3DTOP_ADDSMOOTH),
    {0, D3DTOP_BLENDDIFFUSEALPHA, kSelectOrDisable},
    {0, D3DTOP_BLENDTEXTUREALPHA, kSelectOrDisable},
    kNoOp,
    kNoOp,
    {0, D3DTOP_BLENDCURRENTALPHA, kSelectOrDisable},
    Capped(D3DTOP_PREMODULATE),
    Capped(D3DTOP_MODULATEALPHA_ADDCOLOR),
    Capped(D3DTOP_MODULATECOLOR_ADDALPHA),
    Capped(D3DTOP_MODULATEINVALPHA_ADDCOLOR),
    Capped(D3DTOP_MODULATEINVCOLOR_ADDALPHA),
    Capped(D3DTOP_BUMPENVMAP),
    Capped(D3DTOP_BUMPENVMAPLUMINANCE),
    Capped(D3DTOP_DOTPRODUCT3),
    Plain(D3DTOP_SELECTARG2),
    Plain(D3DTOP_SELECTARG1),
    Plain(D3DTOP_MODULATECOLOR_ADDALPHA),
    Plain(D3DTOP_MODULATEALPHA_ADDCOLOR),
    kNoOp,
    kNoOp,
};

// IsStageOperationSupported: the capability flag each code depends on; 0 gives the fixed answer.
struct t_support_row {
    // A D3DTOP value, not a capability bit. HasTextureOpCap turns it into an index into the caps
    // record.
    uint32_t cap;
    // Read only when cap is 0: codes 1, 29 and 30 answer 1, codes 14 and 15 answer 0.
    int fixed;
};
constexpr t_support_row kSupport[kLastCode + 1] = {
    {0, 0},
    {0, 1},
    {D3DTOP_SELECTARG1, 0},
    {D3DTOP_SELECTARG1, 0},
    {D3DTOP_MODULATE, 0},
    {D3DTOP_MODULATE2X, 0},
    {D3DTOP_MODULATE4X, 0},
    {D3DTOP_ADD, 0},
    {D3DTOP_ADDSIGNED, 0},
    {D3DTOP_ADDSIGNED2X, 0},
    {D3DTOP_SUBTRACT, 0},
    {D3DTOP_ADDSMOOTH, 0},
    {D3DTOP_BLENDDIFFUSEALPHA, 0},
    {D3DTOP_BLENDTEXTUREALPHA, 0},
    {0, 0},
    {0, 0},
    {D3DTOP_BLENDCURRENTALPHA, 0},
    {D3DTOP_PREMODULATE, 0},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, 0},
    {D3DTOP_MODULATECOLOR_ADDALPHA, 0},
    {D3DTOP_MODULATEINVALPHA_ADDCOLOR, 0},
    {D3DTOP_MODULATEINVCOLOR_ADDALPHA, 0},
    {D3DTOP_BUMPENVMAP, 0},
    {D3DTOP_BUMPENVMAPLUMINANCE, 0},
    {D3DTOP_DOTPRODUCT3, 0},
    {D3DTOP_SELECTARG2, 0},
    {D3DTOP_SELECTARG1, 0},
    {D3DTOP_SELECTARG2, 0},
    {D3DTOP_SELECTARG1, 0},
    {0, 1},
    {0, 1},
};

constexpr const char* kStageOperation = "CRendDeviceDX8::SetTextureStageOperation():";
constexpr const char* kSetColorOp = "CRendDeviceDX8::SetStageColorOp():";
constexpr const char* kGetColorOp = "CRendDeviceDX8::GetStageColorOp():";
constexpr const char* kGetAlphaOp = "CRendDeviceDX8::GetStageAlphaOp():";
constexpr const char* kSaveStage = "CRendDeviceDX8::SaveTextureStageState():";
constexpr const char* kRestoreStage = "CRendDeviceDX8::RestoreTextureStageState():";

// The saved states, in the order they are read and written back.
constexpr D3DTEXTURESTAGESTATETYPE kSavedStates[CRendDeviceDX8::kStageStateValues] = {
    D3DTSS_COLOROP,   D3DTSS_ALPHAOP,   D3DTSS_COLORARG1,    D3DTSS_COLORARG2,
    D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX};

} // namespace

// An operation without an index in the caps record counts as unsupported, and the sign test keeps
// a negative index away from the array.
int CRendDeviceDX8::HasTextureOpCap(uint32_t d3d_op) const
{
    const int index = CapsTextureOpIndex(d3d_op);
    return index >= 0 && m_caps.texture_ops[index] ? 1 : 0;
}

// The single place where the operation setters reach the device. Answers 1 on success. Without a
// device it answers 0 silently, while a Direct3D failure is reported under the given operation
// name.
int CRendDeviceDX8::SetStageOpState(const char* operation, int stage, uint32_t state, uint32_t value)
{
    if (!m_device)
        return 0;
    const HRESULT hr = m_device->SetTextureStageState(DWORD(stage), D3DTEXTURESTAGESTATETYPE(state), value);
    return FAILED(hr) ? ReportD3D(operation, hr) : 1;
}

// Shared by the three setters, which differ in table, reported name and target state. Take code 5
// on a device without MODULATE2X: through kColorOps it sets MODULATE and answers 1, through
// kStageColorOps it answers 0 and sets nothing.
int CRendDeviceDX8::ApplyStageOp(const t_stage_op_row* table, const char* operation, int stage, int op,
                                 uint32_t state)
{
    // Codes outside the table, such as 0 or 31, are ignored and answer 1, while
    // IsStageOperationSupported answers 0 for them. The test also guards the index below.
    if (op < 1 || op > kLastCode)
        return 1;
    const t_stage_op_row& row = table[op];
    // kSelectOrDisable rows have op 0 as well, because their operation depends on the stage.
    // Without the flag test the alpha codes 12, 13 and 16 would be taken for no-ops.
    if (!row.op && !(row.flags & kSelectOrDisable))
        return 1;
    // Applies to the colour codes 25 and 27. It comes before any device call, so a refused stage
    // keeps its states.
    if ((row.flags & kStage0Refused) && stage == 0)
        return 0;
    uint32_t value = row.op;
    // A cap of 0 skips the test. Where the fallback applies, MODULATE is set without checking its
    // own capability.
    if (row.cap && !HasTextureOpCap(row.cap)) {
        if (!(row.flags & kModulateFallback))
            return 0;
        value = D3DTOP_MODULATE;
    }
    // Chosen after the capability test, which still applies: alpha code 12 needs
    // BLENDDIFFUSEALPHA, then sets SELECTARG1 on stage 0 and DISABLE on stage 2, for example.
    if (row.flags & kSelectOrDisable)
        value = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    int done = 1;
    // D3DTA_ALPHAREPLICATE copies the texture's alpha into red, green and blue, so the colour
    // operation that follows works on alpha. If setting the argument fails, the operation is not
    // set either.
    if (row.flags & kReplicateArg1)
        done = SetStageOpState(operation, stage, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
    if (done)
        done = SetStageOpState(operation, stage, state, value);
    // Hides a failed set from the caller, though SetStageOpState has already reported any Direct3D
    // error. The refusals above return earlier and are not covered by this.
    return (row.flags & kAnswersOne) ? 1 : done;
}

// The most lenient colour setter: codes 5 and 6 fall back to MODULATE, and code 29 modulates with
// the replicated alpha, where SetStageColorOp does nothing.
int CRendDeviceDX8::SetTextureStageOperation(int stage, int op)
{
    return ApplyStageOp(kColorOps, kStageOperation, stage, op, D3DTSS_COLOROP);
}

int CRendDeviceDX8::SetStageColorOp(int stage, int op)
{
    return ApplyStageOp(kStageColorOps, kSetColorOp, stage, op, D3DTSS_COLOROP);
}

// Codes 29 and 30 are no-ops here that answer 1; they act on the colour side only.
int CRendDeviceDX8::SetStageAlphaOp(int stage, int op)
{
    return ApplyStageOp(kStageAlphaOps, kStageOperation, stage, op, D3DTSS_ALPHAOP);
}

// Judges the code alone, without a stage. Code 25 may be supported and still be refused by the
// colour setters on stage 0. Codes 5 and 6 can answer 0 although SetTextureStageOperation accepts
// them through its fallback.
int CRendDeviceDX8::IsStageOperationSupported(int op)
{
    if (op < 1 || op > kLastCode)
        return 0;
    const t_support_row& row = kSupport[op];
    return row.cap ? HasTextureOpCap(row.cap) : row.fixed;
}

// Answers -1 without a device or on failure. The code read back need not be the one that was set,
// since several share one Direct3D operation: in kColorOps codes 2, 26 and 30 all set SELECTARG1.
int CRendDeviceDX8::GetStageOp(const char* operation, int stage, uint32_t state)
{
    if (!m_device)
        return -1;
    DWORD value = 0;
    const HRESULT hr = m_device->GetTextureStageState(DWORD(stage), D3DTEXTURESTAGESTATETYPE(state), &value);
    if (FAILED(hr)) {
        ReportD3D(operation, hr);
        return -1;
    }
    return StageOpFromD3D(value);
}

int CRendDeviceDX8::GetStageColorOp(int stage)
{
    return GetStageOp(kGetColorOp, stage, D3DTSS_COLOROP);
}

int CRendDeviceDX8::GetStageAlphaOp(int stage)
{
    return GetStageOp(kGetAlphaOp, stage, D3DTSS_ALPHAOP);
}

// ---- save and restore ----

int CRendDeviceDX8::SaveTextureStageState(int stage)
{
    // The stage indexes the member arrays below, so it is checked before either is touched.
    if (stage < 0 || stage >= kStageCount) {
        Error("%s: invalid stage", kSaveStage);
        return 0;
    }
    // Each stage has its own stack. The depth is both the number of saved entries and the index of
    // the next free one, so a depth of kSavedStageStates means full.
    int32_t& depth = m_saved_stage_depth[stage];
    if (depth >= kSavedStageStates) {
        Error("%s: MAX_SAVED_STATES exceed", kSaveStage);
        return 0;
    }
    if (!m_device)
        return 0;
    uint32_t* entry = m_saved_stages[stage][depth];
    for (int i = 0; i < kStageStateValues; ++i) {
        DWORD value = 0;
        const HRESULT hr = m_device->GetTextureStageState(DWORD(stage), kSavedStates[i], &value);
        if (FAILED(hr))
            return ReportD3D(kSaveStage, hr);
        entry[i] = value;
    }
    // Raised only after every state has been read. A failed read leaves the depth as it was, and
    // the half-written entry is overwritten by the next save.
    ++depth;
    return 1;
}

// Pops the newest entry of the stage, so saves and restores must be paired and nest: after two
// saves, the first restore brings back the second save.
int CRendDeviceDX8::RestoreTextureStageState(int stage)
{
    if (stage < 0 || stage >= kStageCount) {
        Error("%s: invalid stage", kRestoreStage);
        return 0;
    }
    int32_t& depth = m_saved_stage_depth[stage];
    if (depth <= 0) {
        Error("%s: no saved stage", kRestoreStage);
        return 0;
    }
    // The entry is used up before the device is tested or written to. A restore that fails still
    // consumes its save, which keeps the pairs balanced, but it cannot be repeated.
    --depth;
    if (!m_device)
        return 0;
    const uint32_t* entry = m_saved_stages[stage][depth];
    // Stops at the first failure, and the states already written keep their restored values.
    for (int i = 0; i < kStageStateValues; ++i) {
        const HRESULT hr = m_device->SetTextureStageState(DWORD(stage), kSavedStates[i], entry[i]);
        if (FAILED(hr))
            return ReportD3D(kRestoreStage, hr);
    }
    // Counted in one step, and only after a complete restore.
    m_stats[STAT_STATE_SETS] += kStageStateValues;
    return 1;
}
