// CHelperObject: the base of every scene object without a spatial extent of
// its own (zones, visibility helpers, sound cues, the soundscape, the sky
// dome, proxies, navigation graphs, waypoint data, AI sector subdivisions,
// cinematics, group objects). It is never mapped into the subdivision
// (SO_NO_SUBDIVISION from construction on), answers category 7 and clones
// itself as a plain helper.
#pragma once

#include "scene/object/scene_object.h"

class CHelperObject : public CSceneObject {
    CV_DECLARE_RTTI()

public:
    explicit CHelperObject(CScene* scene);

    // A plain CHelperObject on the given scene (null: this helper's own) with this one's data, or
    // null when it cannot be made.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    int GetSceneObjectType() override { return 7; }
    int GetHelperType() override { return -1; }
    int EstablishSceneLinks() override { return 1; }
    int UpdateSubdivision(const Vec3&, const Vec3&, const Vec3&, const Vec3&) override { return 1; }
    int UnmapFromSubdivision(CSceneObject*) override { return 1; }
};
