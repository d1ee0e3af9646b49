// A class and a core-link callback registered in a library that no test
// references: the whole-archive link must keep both alive. The callback shows
// that it ran by creating the performance counter "LinkProbe_CoreLink".
#include "foundation/object/base_object.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/link_lists.h"

namespace {

class CLinkProbe : public CBaseObject {
    CV_DECLARE_RTTI()
};

int ProbeCoreLink(CEngineCore*)
{
    static CPerfMonitor* ran = new CPerfMonitor("LinkProbe_CoreLink");
    return ran != nullptr;
}

const int g_probe_link = AddCoreLink(ProbeCoreLink);

}  // namespace

CRTTI CLinkProbe::ms_rtti("CLinkProbe", sizeof(CLinkProbe), &CBaseObject::ms_rtti);
