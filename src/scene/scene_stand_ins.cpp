// Stand-in for the prefab manager until its subsystem exists.
#include "core/core_imports.h"

namespace {

class CPrefabMgrStandIn : public CBaseObject, public CPrefabMgrIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CPrefabMgrIface>(this, crc, code); }
    CBaseObject* LoadPrefab(CBaseObject*, const char*, uint32_t) override { return new CBaseObject; }
    void ReleaseAll() override {}
};

[[maybe_unused]] const int g_registered = AddCoreConstructor("prefab_mgr", ConstructPlain<CPrefabMgrStandIn>);

} // namespace
