// CAnimatableObject ("animctrl_object", entity class "anim_ctrl_object"):
// places its target scene object at the transform of its "position" track.
// Its one accessor member is "position" (the path base's placement access,
// under the proxy rule of CAnimatableTargeted); the speed settings and
// m_drawpath are plain members. Activation plays and deactivation stops, both
// of which do nothing of their own. Stateless apart from its members.
#pragma once

#include "cinematics/characters/animatable_path.h"

class CAnimatableObject : public CAnimatablePathBase {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_object";
    static constexpr const char* kEntityClass = "anim_ctrl_object";

    // Binds the entity class and builds the tracks.
    explicit CAnimatableObject(CScene* scene);
    CSceneObject* Clone(CScene* scene, int /*flag*/ = 0) override { return CloneController(this, scene); }

    // The base, then OnPlay / OnStop.
    int OnActivate() override;
    int OnDeactivate() override;

private:
    static int CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction);
};
