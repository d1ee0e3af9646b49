/*
 * Queues a registration function during static initialisation; run with a core, it registers the
 * factory that makes the configuration object.
 */
#include "mesh/occlusion/visibility_hom_sw.h"

#include "core/server/core_factory.h"
#include "foundation/os/cpu.h"
#include "foundation/rtti/link_lists.h"

#include <cstdint>
#include <limits>

namespace {

int RegisterHOMSW(CEngineCore* core)
{
    return RegisterCoreFactory(core, "vsd_HOM", [] { return new CVisibilityHOM_SW; });
}

[[maybe_unused]] const int g_visibility_hom_sw_registered = AddCoreLink(RegisterHOMSW);

} // namespace

CVisibilityHOM_SW::CVisibilityHOM_SW()
{
    // Both variables are bound with their defaults before SetScript runs, so they have values even
    // if loading fails.
    m_max_rebuilds.BindInt("max_hom_rebuilds_per_frame", this, std::numeric_limits<int32_t>::max());
    m_area_threshold.BindFloat("rebuild_hom_area_treshold", this, 0.3f);
    m_has_sse = (g_cpu_features & CPU_FEATURE_SSE) ? 1 : 0;
    if (!SetScript(kConfigScript))
        Error("Error loading \"%s\"", kConfigScript);
}
