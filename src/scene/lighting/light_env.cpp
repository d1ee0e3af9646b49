/*
 * Keeps a list of light-environment samples and finds those nearest a point through a k-d tree.
 * The tree is a snapshot: adding, removing or moving a sample does not change it until
 * RebuildSampleTree runs again. Its items carry an index into m_tree_samples instead of a pointer,
 * so the tree and that vector must be replaced together. The shader effect is managed separately
 * and is kept only when all its parameters are found.
 */
#include "scene/lighting/light_env.h"

#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light_env_cache.h"
#include "scene/lighting/light_env_sample.h"

namespace {

// The live sample of a tree item (its identity indexes the handles of the last rebuild), or null.
CLightEnvSample* LiveSample(const void* identity, void* handles)
{
    const auto& refs = *static_cast<const std::vector<CObjRef>*>(handles);
    // The identity is the index itself, so the first item's is a null pointer and still valid.
    const auto index = reinterpret_cast<uintptr_t>(identity);
    return static_cast<CLightEnvSample*>(static_cast<CBaseObject*>(refs[index].Get()));
}

bool IsLive(const void* identity, void* handles) { return LiveSample(identity, handles) != nullptr; }

}  // namespace

CLightEnv::CLightEnv(CScene* scene) : m_scene(scene), m_cache(std::make_unique<CLightEnvCache>(this))
{
    m_found.reserve(16);
    LoadEffect();
}

CLightEnv::~CLightEnv()
{
    m_tree.reset();
    m_cache.reset();
    ReleaseEffect();
    // The samples are not owned, only detached, so that none keeps a pointer to this object.
    for (CLightEnvSample* sample : m_samples)
        sample->m_env = nullptr;
    m_samples.clear();
}

void CLightEnv::LoadEffect()
{
    CRendDevice* device = m_scene ? GetCoreRendDevice(m_scene->GetCore()) : nullptr;
    m_shader = device ? device->LoadShader(kEffectPath) : 0;
    m_effect = m_shader ? device->GetShaderEffect(m_shader) : nullptr;
    if (!m_effect) {
        ReleaseEffect();
        return;
    }
    static const char* const kParams[] = {"World", "ViewProj", "SH_Lighting"};
    FxHandle* handles[] = {&m_world, &m_view_proj, &m_sh_lighting};
    bool complete = true;
    // Goes on after a missing parameter so that each one is reported; a single one is enough to
    // drop the effect.
    for (int i = 0; i < 3; ++i) {
        *handles[i] = m_effect->GetParamHandle(kParams[i], nullptr);
        if (!*handles[i]) {
            Error("CLightEnv: \"%s\" has no parameter \"%s\"", kEffectPath, kParams[i]);
            complete = false;
        }
    }
    if (!complete)
        ReleaseEffect();
}

void CLightEnv::ReleaseEffect()
{
    if (m_shader) {
        if (CRendDevice* device = m_scene ? GetCoreRendDevice(m_scene->GetCore()) : nullptr)
            device->ReleaseShader(m_shader);
    }
    // Zeroing the shader keeps a second call from releasing it again.
    m_shader = 0;
    m_effect = nullptr;
    m_world = m_view_proj = m_sh_lighting = nullptr;
}

void CLightEnv::AddSample(CLightEnvSample* sample)
{
    m_samples.push_front(sample);
    sample->m_env = this;
    // The new sample is at the front, so begin() is its entry; RemoveSample erases through it
    // without a search.
    sample->m_entry = m_samples.begin();
}

void CLightEnv::RemoveSample(CLightEnvSample* sample)
{
    // Ignores a sample that was already removed or belongs elsewhere, as its m_entry does not
    // refer to this list.
    if (sample->m_env != this)
        return;
    m_samples.erase(sample->m_entry);
    sample->m_env = nullptr;
}

int CLightEnv::RebuildSampleTree()
{
    m_tree = std::make_unique<CPointKDTree>(kTreeLeafSize, 16);
    m_tree_samples.clear();
    if (m_samples.empty())
        return 1;
    std::vector<CPointKDTree::t_item> items;
    items.reserve(m_samples.size());
    for (CLightEnvSample* sample : m_samples) {
        // The size before the append is the index the reference is about to get: the third sample
        // has identity 2 and lands in m_tree_samples[2].
        items.push_back({reinterpret_cast<const void*>(m_tree_samples.size()), sample->GetWorldTM().GetTranslation()});
        m_tree_samples.emplace_back(*sample->GetSceneObjectRef());
    }
    if (m_tree->Build(items))
        return 1;
    m_tree.reset();
    m_tree_samples.clear();
    return 0;
}

int CLightEnv::FindNearestSamples(const Vec3& position, float radius, std::vector<CLightEnvSample*>* results,
                                  int32_t k)
{
    // Without a tree the answer is still 1 and results stays as it was; otherwise the samples are
    // appended to what it already holds.
    if (!m_tree)
        return 1;
    m_found.clear();
    m_tree->QueryNearest(position, radius, k, &m_found, IsLive, &m_tree_samples);
    for (const CPointKDTree::t_found& found : m_found)
        results->push_back(LiveSample(found.identity, &m_tree_samples));
    return 1;
}
