// The script side of an effect shader: each shader's script object exports
// "LoadFXFile" (an effect file under DATA\HLSL10) and eleven hardware
// predicates, so that the script's OnCreate can choose an effect variant.
// The predicates read the core's render device afresh at every call: the
// shader versions of its caps, the adapter's vendor, the best pixel-shader
// profile and the DF24 depth-texture probe.
#pragma once

#include "rbackend/hlsl/hlsl_shader.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

// What the predicates decide on.
struct t_hw_facts {
    int ps_major = 0, ps_minor = 0, vs_major = 0, vs_minor = 0;
    bool nvidia = false, ati = false;
    const char* ps_profile = "";  // the device's best pixel-shader profile ("ps_2_b")
    bool df24 = false;            // depth textures of the DF24 kind can be made
};

// The predicates in their export order.
enum EHWPredicate : int32_t {
    HWP_IS_NVIDIA,
    HWP_IS_ATI,
    HWP_IS_GEFORCE_FX,
    HWP_SM_3_0,
    HWP_SM_2_B,
    HWP_SM_2_A,
    HWP_SM_2_0,
    HWP_SM_1_4,
    HWP_SM_1_3,
    HWP_SM_1_1,
    HWP_FETCH4,
    HWP_COUNT,
};

// The script names of the predicates, in export order.
extern const char* const kHWPredicateNames[HWP_COUNT];

// The predicate's answer on those facts → 1 or 0.
int EvalHWPredicate(EHWPredicate which, const t_hw_facts& facts);
// The facts of a render device (its caps, the adapter identity, its profile and the DF24 probe;
// the probe is only run when asked for, as it makes textures).
t_hw_facts ReadHWFacts(CRendDevice* device, bool probe_df24);

// The shader's script object; "sort_value" (default 0) is read through it.
class CDX9_HLSL_Shader::CScript : public CScriptObject {
public:
    explicit CScript(CDX9_HLSL_Shader* owner);
    // Runs the script event when the script has it, with this object as argument.
    void RunEvent(const char* name);
    // "sort_value", 0 when it cannot be read as an int.
    int32_t SortValue();
    CDX9_HLSL_Shader* Owner() const { return m_owner; }

private:
    CDX9_HLSL_Shader* m_owner;
    CScriptGlobalVar m_sort_value;
};
