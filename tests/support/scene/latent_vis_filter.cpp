/*
 * Queries pass through three stages: the four Add methods drop the geometry and give the key to
 * Queue, EndFrame turns pending keys into answers, and NodeVisibleOpt2 looks them up. Asked and
 * Queued search logs that EndFrame empties, so a test has to consult them before it.
 */
#include "support/scene/latent_vis_filter.h"

#include <algorithm>

namespace scene_support {

int CLatentVisFilter::NodeVisibleOpt2(const t_vis_key& key, float)
{
    m_asked.emplace_back(key.id, key.tag);
    const auto found = m_answers.find({key.id, key.tag});
    return found == m_answers.end() ? 1 : found->second;
}

void CLatentVisFilter::Queue(const t_vis_key& key)
{
    // The vector keeps repeats and order, while the set folds a key queued twice into one pending
    // query.
    m_queued.emplace_back(key.id, key.tag);
    m_pending.emplace(key.id, key.tag);
}

void CLatentVisFilter::AddAABBQueryOpt(const Vec3&, const Vec3&, const t_vis_key& key, float) { Queue(key); }
void CLatentVisFilter::AddOBBQueryOpt(const ObbRecord&, const t_vis_key& key, float) { Queue(key); }
void CLatentVisFilter::AddAABBQueryExtOpt(const Vec3&, const Vec3&, const Vec3&, float, const t_vis_key& key, float)
{
    Queue(key);
}
void CLatentVisFilter::AddOBBQueryExtOpt(const ObbRecord&, const Vec3&, float, const t_vis_key& key, float)
{
    Queue(key);
}

// Entries of m_answers outlast EndFrame, so gathered and occluded span earlier frames too; issued
// is what waits for the next EndFrame.
void CLatentVisFilter::AsyncGetResults(int* gathered, int* issued, int* occluded)
{
    *gathered = int(m_answers.size());
    *issued = int(m_pending.size());
    *occluded = int(std::count_if(m_answers.begin(), m_answers.end(), [](const auto& a) { return a.second == 0; }));
}

void CLatentVisFilter::EndFrame()
{
    // m_hidden is read only here: a key queued while hidden still reads as 1 until this loop
    // stores 0. A new answer replaces the old one, and keys not pending keep theirs.
    for (const t_key& key : m_pending)
        m_answers[key] = m_hidden.count(key) ? 0 : 1;
    m_pending.clear();
    m_asked.clear();
    m_queued.clear();
}

bool CLatentVisFilter::Asked(uint32_t id, uint32_t tag) const
{
    return std::find(m_asked.begin(), m_asked.end(), t_key(id, tag)) != m_asked.end();
}

bool CLatentVisFilter::Queued(uint32_t id, uint32_t tag) const
{
    return std::find(m_queued.begin(), m_queued.end(), t_key(id, tag)) != m_queued.end();
}

}  // namespace scene_support
