// The actuator manager: the conversion of first-generation actuators after a load.
#include "quorv/actuators/legacy/actuator_mgr.h"

#include "foundation/rtti/link_lists.h"
#include "quorv/actuators/actuator2.h"
#include "quorv/actuators/legacy/actuator_legacy.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "core/lists/obj_list.h"

#include <string>
#include <vector>

CRTTI CActuatorMgr::ms_rtti("CActuatorMgr", sizeof(CActuatorMgr), &CBaseObject::ms_rtti);

namespace {

// The scene's factory of its manager (a plain object, not a scene object).
class CActuatorMgrFactory : public CSceneFactory {
public:
    CActuatorMgrFactory() { SetName(CActuatorMgr::kFactoryName); }
    CBaseObject* CreateForScene(CScene* scene) override { return new CActuatorMgr(scene); }
};

int RegisterActuatorMgr(CScene* scene) { return AddSceneFactory(scene, new CActuatorMgrFactory); }

[[maybe_unused]] const int g_actuator_mgr_registered = AddSceneLink(RegisterActuatorMgr);

// The factory of the second-generation node that takes a legacy kind over, or null.
const char* ReplacementFactory(int32_t kind)
{
    switch (kind) {
    case CActuator::KIND_ROPE:
        return "Actuator2_Rope";
    case CActuator::KIND_ROPEEX:
        return "Actuator2_RopeEx";
    case CActuator::KIND_PUSHWARP:
        return "Actuator2_PushWarp";
    default:
        return nullptr;
    }
}

}  // namespace

CSceneObject* CActuatorMgr::Convert(CActuator* legacy)
{
    const char* factory = ReplacementFactory(legacy->GetKind());
    auto* made = factory ? dynamic_cast<CActuator2*>(m_scene->CreateByFactory(factory)) : nullptr;
    if (!made)
        return nullptr;
    const std::string name = legacy->GetName() ? legacy->GetName() : "";
    legacy->UnmapFromSubdivision(legacy);
    m_scene->RemoveObject(legacy);
    made->SetName(name.c_str());
    m_scene->AddObject(made);
    made->EstablishSceneLinks();
    made->InitFromLegacy(legacy);
    // Mapped again where its rebuild placed it: a subdivision still being loaded takes no updates.
    made->EstablishSceneLinks();
    delete legacy;
    return made;
}

int CActuatorMgr::ConvertLegacyActuators()
{
    if (!m_scene)
        return 0;
    CObjList* list = m_scene->AllocObjList();
    m_scene->ListObjects(list);
    std::vector<CActuator*> legacy;
    for (CBaseObject* object = list->First(); object; object = list->Next()) {
        if (IsKindOfClass(object->GetRTTI(), "CActuator"))
            legacy.push_back(static_cast<CActuator*>(object));
    }
    m_scene->FreeObjList(list);
    for (CActuator* node : legacy)
        Convert(node);
    list = m_scene->AllocObjList();
    m_scene->ListObjects(list);
    for (CBaseObject* object = list->First(); object; object = list->Next()) {
        if (IsKindOfClass(object->GetRTTI(), "CActuator2"))
            static_cast<CActuator2*>(object)->Rebuild(0);
    }
    m_scene->FreeObjList(list);
    return 1;
}
