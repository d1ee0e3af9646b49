// CLightEnv: a scene's light environment. It lists every light-environment
// sample of the scene (newest first), builds a k-d tree over their positions
// after each load (RebuildSampleTree), answers the samples nearest to a
// position from it, owns the irradiance cache that gives every lit object its
// sample, and holds the effect "DATA\HLSL10\lenv_sample.shader" with its
// parameters "World", "ViewProj" and "SH_Lighting" that the samples are drawn
// with (absent when the file does not load or lacks a parameter).
//
// Lifecycle: the scene makes it during its set-up and deletes it with itself;
// samples join and leave its list as they are made and deleted; the tree
// holds the positions of the last rebuild. Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "render/render_types.h"
#include "scene/lighting/point_kdtree.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class CLightEnvCache;
class CLightEnvSample;
class CScene;
class CShader;

class CLightEnv : public CBaseObject {
public:
    static constexpr const char* kEffectPath = "DATA\\HLSL10\\lenv_sample.shader";
    static constexpr int32_t kTreeLeafSize = 6;

    // Loads the effect (a missing parameter is an Error; the effect is then dropped) and makes
    // the irradiance cache.
    explicit CLightEnv(CScene* scene);
    // Deletes the tree and the cache, releases the effect, and lets every listed sample go.
    ~CLightEnv() override;
    CLightEnv(const CLightEnv&) = delete;
    CLightEnv& operator=(const CLightEnv&) = delete;

    // A new tree over the samples' current positions → 1; 0, with no tree, when it cannot be built.
    int RebuildSampleTree();
    // Appends the up to k samples nearest to the position within the radius, nearest first → 1
    // (nothing appended without a tree).
    int FindNearestSamples(const Vec3& position, float radius, std::vector<CLightEnvSample*>* results, int32_t k);

    // Puts the sample at the head of the list / takes it out (samples call these).
    void AddSample(CLightEnvSample* sample);
    void RemoveSample(CLightEnvSample* sample);

    CScene* GetScene() const { return m_scene; }
    CShader* GetEffect() const { return m_effect; }
    FxHandle GetWorldParam() const { return m_world; }
    FxHandle GetViewProjParam() const { return m_view_proj; }
    FxHandle GetSHLightingParam() const { return m_sh_lighting; }
    const std::list<CLightEnvSample*>& GetSamples() const { return m_samples; }
    int32_t GetSampleCount() const { return int32_t(m_samples.size()); }
    CPointKDTree* GetSampleTree() const { return m_tree.get(); }
    CLightEnvCache* GetIrradianceCache() const { return m_cache.get(); }

private:
    void LoadEffect();
    void ReleaseEffect();

    CScene* m_scene;
    ShaderHandle m_shader = 0;
    CShader* m_effect = nullptr;
    FxHandle m_world = nullptr;
    FxHandle m_view_proj = nullptr;
    FxHandle m_sh_lighting = nullptr;
    std::unique_ptr<CPointKDTree> m_tree;
    std::unique_ptr<CLightEnvCache> m_cache;
    std::list<CLightEnvSample*> m_samples;
    // The samples of the last rebuild by tree item (a sample deleted since is skipped).
    std::vector<CObjRef> m_tree_samples;
    std::vector<CPointKDTree::t_found> m_found;  // the tree query's answers, kept for their room
};
