// CVisibilityHOM_SW: the configuration object of the software occlusion map,
// made by the core's factory "vsd_HOM". It loads its configuration script
// "CONFIG\RENDERER\hom_vsd.script" (under DATA\SCRIPTS) and binds two of its
// variables with their defaults; it offers no visibility operations and
// nothing else calls it. Main thread only.
#pragma once

#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

class CVisibilityHOM_SW : public CScriptObject {
public:
    static constexpr const char* kConfigScript = "CONFIG\\RENDERER\\hom_vsd.script";

    // Binds the variables, records whether the processor has SSE and loads the script (an error
    // line when it does not load; the defaults stay).
    CVisibilityHOM_SW();

    // "max_hom_rebuilds_per_frame" (int, default 2147483647).
    int32_t GetMaxRebuildsPerFrame() { return m_max_rebuilds.AsInt(); }
    // "rebuild_hom_area_treshold" (float, default 0.3).
    float GetRebuildAreaThreshold() { return m_area_threshold.AsFloat(); }
    int HasSSE() const { return m_has_sse; }

private:
    CScriptGlobalVar m_max_rebuilds, m_area_threshold;
    int m_has_sse = 0;
};
