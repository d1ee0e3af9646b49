/*
 * Answers a shader script's questions about the graphics hardware and lets it load an effect. The
 * CScript constructor registers the functions. A predicate call runs PredicateExport, which
 * collects the facts with ReadHWFacts and lets EvalHWPredicate decide from them alone, while
 * LoadFXFile goes back through the script object to the shader that owns it. An export that
 * returns 1 has written its result; one that returns 0 has left it untouched.
 */
#include "rbackend/hlsl/hlsl_exports.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "platform/image/d3dx_profile.h"
#include "render/gpuid/device_id.h"
#include "render/rend_device.h"
#include "script/object/script_value.h"

#include <cstring>
#include <string>

// Indexed by EHWPredicate, so a predicate added or moved there needs the same change here, or a
// script name would be bound to another test.
const char* const kHWPredicateNames[HWP_COUNT] = {"IsNVidia",  "IsATI",     "IsGeForceFX", "Is_SM_3_0",
                                                  "Is_SM_2_b", "Is_SM_2_a", "Is_SM_2_0",   "Is_SM_1_4",
                                                  "Is_SM_1_3", "Is_SM_1_1", "IsFetch4Supported"};

namespace {

bool AtLeast(int major, int minor, int want_major, int want_minor)
{
    return major > want_major || (major == want_major && minor >= want_minor);
}

int LoadFXFileExport(CScriptObject* object, t_script_params* params, CScriptValue* result);

// The predicate is a template argument because the registered signature has no room to pass it;
// each instance is a separate function pointer.
template <EHWPredicate Which>
int PredicateExport(CScriptObject*, t_script_params*, CScriptValue* result)
{
    CRendDevice* device = GetCoreRendDevice(g_EngineCore);
    CV_ASSERT(device != nullptr);
    if (!device)
        return 0;
    // Only HWP_FETCH4 pays for the texture probe; the other predicates do not read df24.
    result->value.i = EvalHWPredicate(Which, ReadHWFacts(device, Which == HWP_FETCH4));
    return 1;
}

} // namespace

int EvalHWPredicate(EHWPredicate which, const t_hw_facts& f)
{
    const bool ps2_vs2 = AtLeast(f.ps_major, f.ps_minor, 2, 0) && AtLeast(f.vs_major, f.vs_minor, 2, 0);
    const bool ps3 = AtLeast(f.ps_major, f.ps_minor, 3, 0);
    const bool vs11 = AtLeast(f.vs_major, f.vs_minor, 1, 1);
    switch (which) {
    case HWP_IS_NVIDIA:
        return f.nvidia;
    case HWP_IS_ATI:
        return f.ati;
    case HWP_IS_GEFORCE_FX:
        // An adapter with 3.0 in both stages is excluded, but pixel 3.0 with vertex 2.0 still
        // answers 1.
        return f.nvidia && ps2_vs2 && !(ps3 && AtLeast(f.vs_major, f.vs_minor, 3, 0));
    case HWP_SM_3_0:
        return ps3 && AtLeast(f.vs_major, f.vs_minor, 3, 0);
    case HWP_SM_2_B:
        // Pixel shader 3.0 passes this test and the 2_A test whatever the profile. Below that the
        // single profile string must match exactly, so at most one of the two holds.
        return ps2_vs2 && (ps3 || std::strcmp(f.ps_profile, "ps_2_b") == 0);
    case HWP_SM_2_A:
        return ps2_vs2 && (ps3 || std::strcmp(f.ps_profile, "ps_2_a") == 0);
    case HWP_SM_2_0:
        return ps2_vs2;
    case HWP_SM_1_4:
        // The 1.x tests ask for vertex shader 1.1 as well: pixel 1.3 with vertex 1.1 gives 0 here
        // and 1 for the next two.
        return AtLeast(f.ps_major, f.ps_minor, 1, 4) && vs11;
    case HWP_SM_1_3:
        return AtLeast(f.ps_major, f.ps_minor, 1, 3) && vs11;
    case HWP_SM_1_1:
        return AtLeast(f.ps_major, f.ps_minor, 1, 1) && vs11;
    case HWP_FETCH4:
        return f.df24;
    default:
        return 0;
    }
}

t_hw_facts ReadHWFacts(CRendDevice* device, bool probe_df24)
{
    t_hw_facts facts;
    const t_caps* caps = device->GetCaps();
    facts.ps_major = caps->ps_major;
    facts.ps_minor = caps->ps_minor;
    facts.vs_major = caps->vs_major;
    facts.vs_minor = caps->vs_minor;
    int32_t device_id = 0, vendor_id = 0;
    // When the lookup fails both vendor flags stay false, so the GeForce FX test answers 0 too.
    if (GetGPUIds(&device_id, &vendor_id)) {
        facts.nvidia = IsNvidiaGPUIds(device_id, vendor_id);
        facts.ati = IsAtiGPUIds(device_id, vendor_id);
    }
    // Without a D3D device or a profile the default string remains, so strcmp never receives null.
    if (IDirect3DDevice9* d3d = device->GetD3DDevice())
        if (const char* profile = D3DXGetPixelShaderProfile(d3d))
            facts.ps_profile = profile;
    facts.df24 = probe_df24 && SupportsDF24(device);
    return facts;
}

// The owner is a plain pointer: the shader holds this object in a unique_ptr and so outlives it.
CDX9_HLSL_Shader::CScript::CScript(CDX9_HLSL_Shader* owner) : m_owner(owner)
{
    RegisterExportFunc("LoadFXFile", LoadFXFileExport, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc(kHWPredicateNames[HWP_IS_NVIDIA], PredicateExport<HWP_IS_NVIDIA>, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc(kHWPredicateNames[HWP_IS_ATI], PredicateExport<HWP_IS_ATI>, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc(kHWPredicateNames[HWP_IS_GEFORCE_FX], PredicateExport<HWP_IS_GEFORCE_FX>, SV_BOOL,
                       SV_PARAMS_FIXED);
    RegisterExportFunc(kHWPredicateNames[HWP_SM_3_0], PredicateExport<HWP_SM_3_0>, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc(kHWPredicateNames[HWP_SM_2_B], PredicateExport<HWP_SM_2_B>, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc(kHWPredicateNames[HWP_SM_2_A], PredicateExport<HWP_SM_2_A>, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc(kHWPredicateNames[HWP_SM_2_0], PredicateExport<HWP_SM_2_0>, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc(kHWPredicateNames[HWP_SM_1_4], PredicateExport<HWP_SM_1_4>, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc(kHWPredicateNames[HWP_SM_1_3], PredicateExport<HWP_SM_1_3>, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc(kHWPredicateNames[HWP_SM_1_1], PredicateExport<HWP_SM_1_1>, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc(kHWPredicateNames[HWP_FETCH4], PredicateExport<HWP_FETCH4>, SV_BOOL, SV_PARAMS_FIXED);
    m_sort_value.BindInt("sort_value", this, 0);
}

void CDX9_HLSL_Shader::CScript::RunEvent(const char* name)
{
    // The handler is looked up by name at each call, and a script without it is passed over
    // silently.
    if (CScriptBlock* block = GetScriptFuncHandle(name))
        PExecScriptFunc(block, this, {CScriptValue::Handle(this)});
}

int32_t CDX9_HLSL_Shader::CScript::SortValue()
{
    int32_t value = 0;
    return m_sort_value.GetInt(&value) ? value : 0;
}

namespace {

int LoadFXFileExport(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // The type check has to come first, since the union member read below is valid only for a
    // string.
    if (!ScriptParamIs(object, params, 0, SV_STRING, "LoadFXFile"))
        return 0;
    const std::string path = std::string("DATA\\HLSL10\\") + params->values[0].value.s;
    // The cast relies on this export being registered by CScript alone. A failed load is stored as
    // a 0 result, and the export itself still returns 1.
    result->value.i = static_cast<CDX9_HLSL_Shader::CScript*>(object)->Owner()->LoadFXFile(path.c_str());
    return 1;
}

} // namespace
