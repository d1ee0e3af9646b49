// Fixture of the dynamic-light culling tests and benchmark: a bare scene with
// the real dynamic AABB subdivision, box nodes mapped into it, and lights
// whose type and radius the test chooses (without the data-extension record
// that holds them in a loaded scene) and whose distance map sees everything
// until the test fills it otherwise. The camera sits at the origin looking
// along +z.
#pragma once

#include "rbackend/dlight/light_node_sweep_prune.h"

#include "scene/lighting/light.h"
#include "scene/lighting/light_dist_map.h"
#include "scene/lighting/light_math.h"
#include "scene/subdivision/daabb_subdiv.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include <memory>
#include <vector>

namespace dlight_test {

// A light of the given type and radius; its distance map reaches far in every direction.
class CTestLight : public CLight {
public:
    CTestLight(CScene* scene, int type, float radius) : CLight(scene), m_type(type), m_radius(radius)
    {
        ComputeAOE(radius);
        GetDistMap()->Fill(1e6f);
    }
    int GetLightType() override { return m_type; }
    float GetRadius() override { return m_radius; }

    int m_type;
    float m_radius;
};

class CDLightWorld {
public:
    CDLightWorld() : m_sub(std::make_unique<CDAABBSubdiv>(nullptr))
    {
        m_scene.m_subdivision = m_sub.get();
        m_view.SetIdentity();
        BuildPerspective(&m_proj, 90.0f, 90.0f, 0.1f, 1000.0f);
    }
    ~CDLightWorld()
    {
        for (CSceneObject* object : m_mapped)
            m_sub->RemoveObject(object);
        m_owned.clear();
        m_scene.m_subdivision = nullptr;
    }
    CDLightWorld(const CDLightWorld&) = delete;
    CDLightWorld& operator=(const CDLightWorld&) = delete;

    // A box node of the box and persistent flags, mapped into the subdivision.
    scene_support::CBoxNode* Node(const Vec3& min, const Vec3& max, uint32_t flags = 0)
    {
        auto node = std::make_unique<scene_support::CBoxNode>(&m_scene);
        node->SetBox(min, max);
        node->SetSysFlags(flags);
        return Map(std::move(node));
    }
    // A cube of the half size around the centre.
    scene_support::CBoxNode* Cube(const Vec3& centre, float half = 0.5f, uint32_t flags = 0)
    {
        return Node(Vec3(centre.x - half, centre.y - half, centre.z - half),
                    Vec3(centre.x + half, centre.y + half, centre.z + half), flags);
    }
    // A light at the position (not mapped), appended to the candidates.
    CTestLight* Light(const Vec3& position, int type = IMeshLight::LIGHT_OMNI, float radius = 10.0f)
    {
        auto light = std::make_unique<CTestLight>(&m_scene, type, radius);
        light->SetPosition(position, 1);
        light->fadeout_start_dist = 1e6f;
        light->fadeout_end_dist = 2e6f;
        m_candidates.push_back(light.get());
        m_owned.push_back(std::move(light));
        return static_cast<CTestLight*>(m_owned.back().get());
    }
    // Maps the object into the subdivision; the world owns it.
    template <typename TObject>
    TObject* Map(std::unique_ptr<TObject> object)
    {
        TObject* raw = object.get();
        m_sub->AddObject(raw);
        m_mapped.push_back(raw);
        m_owned.push_back(std::move(object));
        return raw;
    }
    int Build(CLightNodeSweepPrune& culler, int add_anim_stamps = 0)
    {
        return culler.Build(&m_scene, m_view, m_proj, m_candidates, nullptr, &m_out, add_anim_stamps);
    }

    scene_support::CTestScene m_scene;
    std::unique_ptr<CDAABBSubdiv> m_sub;
    std::vector<std::unique_ptr<CSceneObject>> m_owned;
    std::vector<CSceneObject*> m_mapped;
    std::vector<CSceneObject*> m_candidates;
    std::vector<CSceneObject*> m_out;
    Matrix44 m_view, m_proj;
};

} // namespace dlight_test
