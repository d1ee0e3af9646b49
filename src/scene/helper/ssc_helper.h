// CStaticShadowCastersSetHelper ("static_shadow_casters"): the helper
// "$sun_ssc" that owns a scene's static sun shadow casters (a
// CShadowCastersSet, or none) and hands them to the sun shadow pass. The set
// is built by the tool (CSunCasterTester::BuildSet, then SetSubdivision) and
// kept in the helper's record ("{", 1, the scene-object record, the set flag,
// the set record, "}"); a set record that does not read fails the helper's
// read with an Error and leaves the helper without a set. The helper is
// never cloned or copied. Main thread only.
#pragma once

#include "mesh/subdiv/draw_subdiv.h"
#include "scene/object/helper_object.h"

#include <memory>
#include <vector>

class CRendDevice;
class CShadowCastersSet;

class CStaticShadowCastersSetHelper : public CHelperObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kName = "$sun_ssc";
    static constexpr const char* kFactoryName = "static_shadow_casters";

    explicit CStaticShadowCastersSetHelper(CScene* scene);
    // The set goes before the scene-object part.
    ~CStaticShadowCastersSetHelper() override;

    // "{", an INTEGER, the scene-object record, the set flag and record, "}" → 1; 0 at a token of
    // the wrong kind or a set record that fails (the helper then holds no set). Logs the set read.
    int Init(CIStream* stream) override;
    // "{", 1, the scene-object record, the set flag and record, "}" → 1, or 0.
    int WriteRecord(COStream* stream) override;
    // Never cloned or copied: null and 0, with an Error.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    int CopyFrom(CSceneObject* other) override;

    // The set, or null.
    virtual CShadowCastersSet* GetSubdivision() { return m_set.get(); }
    // Takes the set (null: none); the previous one is deleted.
    virtual void SetSubdivision(CShadowCastersSet* set);
    // The set's draw mesh, or null without a set.
    virtual CMeshDrawSubdivImpl* GetDrawMesh();
    virtual void DeleteSubdivision();
    // The set's DrawAll and DrawVisible; 0 without a set.
    virtual int DrawAll(CRendDevice* device);
    virtual int DrawVisible(CRendDevice* device, const std::vector<CMeshDrawSubdivImpl::t_visible_element>& visible);

private:
    std::unique_ptr<CShadowCastersSet> m_set;
};
