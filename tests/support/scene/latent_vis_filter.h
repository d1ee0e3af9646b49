// A hardware visibility filter of the scene's tests whose answers come one
// frame late, as the device's queries do: a key queued in one frame is
// answered after EndFrame, hidden when the test put it in m_hidden; a key
// never answered is visible. Every question and every queued key is kept.
#pragma once

#include "mesh/subdiv/vis_filter.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace scene_support {

class CLatentVisFilter : public COcclQueryVisFilter {
public:
    using t_key = std::pair<uint32_t, uint32_t>;  // id, tag

    int NodeVisibleOpt2(const t_vis_key& key, float time) override;
    void AddAABBQueryOpt(const Vec3& min, const Vec3& max, const t_vis_key& key, float time) override;
    void AddOBBQueryOpt(const ObbRecord& box, const t_vis_key& key, float time) override;
    void AddAABBQueryExtOpt(const Vec3& min, const Vec3& max, const Vec3& direction, float length,
                            const t_vis_key& key, float time) override;
    void AddOBBQueryExtOpt(const ObbRecord& box, const Vec3& direction, float length, const t_vis_key& key,
                           float time) override;
    // Answers the queries of last frame: their number, the number issued, the hidden ones.
    void AsyncGetResults(int* gathered, int* issued, int* occluded) override;
    // Answers the pending queries and forgets this frame's questions.
    void EndFrame();
    // Whether the key was asked, or queued, in this frame.
    bool Asked(uint32_t id, uint32_t tag) const;
    bool Queued(uint32_t id, uint32_t tag) const;

    std::set<t_key> m_hidden;
    std::map<t_key, int> m_answers;
    std::set<t_key> m_pending;
    std::vector<t_key> m_asked;
    std::vector<t_key> m_queued;

private:
    void Queue(const t_vis_key& key);
};

}  // namespace scene_support
