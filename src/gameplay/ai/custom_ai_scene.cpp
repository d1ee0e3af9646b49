// The AI scene's registry, relationships, queries, cover posts and level
// start and end, and its plug-in factory on the scene link list.
#include "gameplay/ai/custom_ai_scene.h"

#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "npc/agent/custom_agent.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

CRTTI CCustomAIScene::ms_rtti("CCustomAIScene", sizeof(CCustomAIScene), &CBaseObject::ms_rtti);

namespace {

constexpr const char* kAISceneSource = "custom_ai_scene";

// Makes each scene's AI scene, owned by that scene.
class CAISceneFactory final : public CSceneFactory {
public:
    CAISceneFactory() { SetName(CCustomAIScene::kFactoryName); }
    CBaseObject* CreateForScene(CScene* scene) override
    {
        // The scene is passed as the owner, which the constructor asserts is not null.
        auto* made = new CCustomAIScene(scene);
        made->SetFactory(this);
        return made;
    }
};

int RegisterAISceneFactory(CScene* scene) { return AddSceneFactory(scene, new CAISceneFactory()); }

// Nothing reads the value; its initialiser puts the registration function on the scene link list
// during static initialisation.
[[maybe_unused]] const int g_ai_scene_registered = AddSceneLink(RegisterAISceneFactory);

// Without a centre the radius is ignored and every object passes, which GetAgentsFollowing relies
// on. With a centre the test is strict: an object exactly at the radius is out.
bool IsNearer(CGameObject* object, const Vec3* centre, float radius)
{
    return !centre || Vec3Length(Vec3Sub(object->GetWorldMatrix().GetTranslation(), *centre)) < radius;
}

}  // namespace

CCustomAIScene::CCustomAIScene(CScene* owner) : m_owner(owner)
{
    CV_ASSERT(owner);
    static bool members_attached = false;
    // One table serves all instances, guarded by members_attached. A new entry must also raise the
    // count handed to AttachMemberTableOnce.
    static CRTTI::t_member_dscr members[] = {
        {"m_simulation_flag", 0, CV_MEMBER_OFFSET(m_simulation_flag), 4, MT_B4, MF_SERIALISE, nullptr},
        {"m_board", 0, CV_MEMBER_OFFSET(m_board), int32_t(sizeof(m_board)), MT_XC, MF_SERIALISE, nullptr},
        {"m_registered_bullets", 0, CV_MEMBER_OFFSET(m_registered_bullets), int32_t(sizeof(m_registered_bullets)),
         MT_XC, MF_SERIALISE, nullptr},
        {"m_player_health_change", 0, CV_MEMBER_OFFSET(m_player_health_change), 4, MT_F4,
         MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 4, kAISceneSource);
    // Matches the cap given to QueryRadius, so cover-post queries fill this buffer without growing
    // it.
    m_palpost_results.reserve(kPalpostResultCapacity);
}

CCustomAIScene::~CCustomAIScene() { Clear(); }

// ---- the registry ----

bool CCustomAIScene::RegisterCustomObject(CGameObject* object, float time, float delay)
{
    if (!object)
        return false;
    const char* name = object->GetName();
    // A name blocks registration while its object still resolves. An entry left behind by a dead
    // object is taken over below, so a respawned object can use the same name again.
    auto found = m_registry.find(name);
    if (found != m_registry.end() && ResolveGameObject(found->second.handle)) {
        Error("AI Scene: Registration of registered Custom Object '%s'!!!", name);
        return false;
    }
    t_registered_object& entry = m_registry[name];
    entry.handle = object->GetHandle();
    // Registered at time 10 with delay 2, the object is passed over by GetPotentialTargets until
    // time 12. The other queries ignore this time.
    entry.time = time + delay;
    if (IsPlayerObject(object))
        m_player = entry.handle;
    return true;
}

void CCustomAIScene::UnregisterCustomObject(const char* name)
{
    // m_player is separate from the registry, so GetPlayer still returns an unregistered player
    // while its object lives.
    if (name)
        m_registry.erase(name);
}

// The entry may belong to an object that has since died, so callers must resolve its handle. The
// pointer holds until the entry is erased.
const CCustomAIScene::t_registered_object* CCustomAIScene::FindRegistered(const char* name) const
{
    auto found = name ? m_registry.find(name) : m_registry.end();
    return found == m_registry.end() ? nullptr : &found->second;
}

CGameObject* CCustomAIScene::GetPlayer() { return ResolveGameObject(m_player); }

// ---- relationships ----

bool CCustomAIScene::GetRelationship(CGameObject* a, CGameObject* b, t_ai_relationship* out)
{
    CCustomObjectIface* part_a = a ? a->GetCustomObject() : nullptr;
    CCustomObjectIface* part_b = b ? b->GetCustomObject() : nullptr;
    if (!part_a || !part_b)
        return false;
    // The order of the two sides matters: sides 1 and 2 give key 65538, sides 2 and 1 give 131073,
    // and each has its own record.
    const t_ai_relationship* found = FindRelationship(part_a->GetGameSide(), part_b->GetGameSide());
    if (!found)
        return false;
    if (out)
        *out = *found;
    return true;
}

const t_ai_relationship* CCustomAIScene::FindRelationship(int32_t side_a, int32_t side_b) const
{
    auto found = m_relationships.find(RelationshipKey(side_a, side_b));
    return found == m_relationships.end() ? nullptr : &found->second;
}

void CCustomAIScene::SetRelationship(int32_t side_a, int32_t side_b, int32_t kind, float min_mult, float max_mult,
                                     int32_t flag, float value)
{
    // The key gives side_b the low 16 bits, so sides need to lie in 0 to 65535 to stay distinct:
    // side_a 0 with side_b 65536 gives the same key as side_a 1 with side_b 0.
    m_relationships[RelationshipKey(side_a, side_b)] = t_ai_relationship{kind, min_mult, max_mult, flag, value};
}

// ---- queries ----

void CCustomAIScene::GetPotentialTargets(float time, CGameObject** out, int32_t capacity, int32_t* count)
{
    *count = 0;
    for (auto it = m_registry.begin(); it != m_registry.end() && *count < capacity; ++it) {
        if (it->second.time > time)
            continue;
        CGameObject* object = ResolveGameObject(it->second.handle);
        CCustomObjectIface* part = object ? object->GetCustomObject() : nullptr;
        if (!part || !part->IsActivated())
            continue;
        // Being alive is asked of characters; a released explosive needs just the activated part
        // checked above.
        const bool alive_character =
            (IsPlayerObject(object) || IsAgentObject(object) || IsHelicopterObject(object)) && part->IsAlive();
        if (alive_character || IsReleasedExplosive(object))
            out[(*count)++] = object;
    }
}

void CCustomAIScene::GetAgentsInRadius(const Vec3* centre, float radius, bool living_only, CGameObject** out,
                                       int32_t capacity, int32_t* count)
{
    *count = 0;
    for (auto it = m_registry.begin(); it != m_registry.end() && *count < capacity; ++it) {
        CGameObject* object = ResolveGameObject(it->second.handle);
        CCustomObjectIface* part = object ? object->GetCustomObject() : nullptr;
        if (!part)
            continue;
        const bool player = IsPlayerObject(object);
        // A player is accepted without being activated, while an agent must be; helicopters and
        // explosives drop out here.
        if (!player && !(IsAgentObject(object) && part->IsActivated()))
            continue;
        if (IsNearer(object, centre, radius) && (!living_only || part->IsAlive()))
            out[(*count)++] = object;
    }
}

void CCustomAIScene::GetAgentsFollowing(CGameObject* leader, int32_t capacity, CGameObject** out, int32_t* count)
{
    // The candidates live on the stack and are filtered afterwards, so a full output array does
    // not limit how many are examined, but those past kFollowCandidates are not looked at.
    CGameObject* candidates[kFollowCandidates];
    int32_t found = 0;
    GetAgentsInRadius(nullptr, 0.0f, true, candidates, kFollowCandidates, &found);
    *count = 0;
    for (int32_t i = 0; i < found && *count < capacity; ++i) {
        // Players come back from the radius query too; whatever is not a CCustomAgent is dropped
        // here. A null leader matches nobody.
        auto* agent = dynamic_cast<CCustomAgent*>(candidates[i]);
        if (agent && leader && agent->m_leader.Get() == leader)
            out[(*count)++] = agent;
    }
}

// ---- cover posts ----

void CCustomAIScene::AddPalpost(CGameObject* post)
{
    // An index that already exists is not updated, so posts must be added before it is built for
    // GetUsablePalposts to find them.
    if (post)
        m_palposts.push_front(post->GetHandle());
}

bool CCustomAIScene::BuildPalpostIndex()
{
    CV_ASSERT(!m_palpost_index);
    m_palpost_items.clear();
    // Handles whose post is gone are left out. Positions are taken once, so a post moved later is
    // still searched for at its old place.
    for (const CObjRef& handle : m_palposts)
        if (CGameObject* post = ResolveGameObject(handle))
            m_palpost_items.push_back({handle, post->GetWorldMatrix().GetTranslation()});
    std::vector<CPointKDTree::t_item> items;
    items.reserve(m_palpost_items.size());
    // Runs after m_palpost_items is complete, because the tree keeps addresses of its elements; a
    // later push_back could move them and leave the identities dangling.
    for (const t_palpost_item& item : m_palpost_items)
        items.push_back({&item, item.position});
    m_palpost_index = std::make_unique<CPointKDTree>(kPalpostLeafSize, kPalpostHeapSize);
    if (!m_palpost_index->Build(items)) {
        // Dropping the failed tree makes HasPalpostIndex false and lets the next query or
        // BeginSimulation try again.
        m_palpost_index.reset();
        m_palpost_items.clear();
        return false;
    }
    return true;
}

void CCustomAIScene::GetUsablePalposts(const Vec3& centre, float radius, bool unlocked_only, uint32_t required_flags,
                                       CGameObject** out, int32_t capacity, int32_t* count, const CGameObject* holder)
{
    *count = 0;
    if (!m_palpost_index && !BuildPalpostIndex())
        return;
    m_palpost_results.clear();
    // The cap of 256 applies before the usability test, so locked or unsuitable posts take up
    // places in the results.
    m_palpost_index->QueryRadius(centre, radius, &m_palpost_results, kPalpostResultCapacity);
    for (const CPointKDTree::t_found& found : m_palpost_results) {
        if (*count >= capacity)
            break;
        const auto* item = static_cast<const t_palpost_item*>(found.identity);
        CGameObject* post = ResolveGameObject(item->post);
        // The caller's bits are not passed on: any nonzero required_flags asks for the grenade
        // flag alone, and 0 asks for none.
        if (post && IsPalpostUsable(post, unlocked_only, required_flags ? kPalpostGrenadeFlag : 0, holder))
            out[(*count)++] = post;
    }
}

// ---- the level ----

bool CCustomAIScene::BeginSimulation()
{
    // A query made before the level starts may already have built the index, and BuildPalpostIndex
    // asserts that none exists.
    if (!m_palpost_index)
        BuildPalpostIndex();
    m_simulation_flag = m_palpost_index ? 1 : 0;
    return m_simulation_flag != 0;
}

bool CCustomAIScene::EndSimulation(float)
{
    Clear();
    m_simulation_flag = 0;
    return true;
}

void CCustomAIScene::Clear()
{
    // The tree goes before the items its identities point into. Posts are cleared as well, so the
    // next level must add its own before the index is rebuilt.
    m_palpost_index.reset();
    m_palpost_items.clear();
    m_registry.clear();
    m_palposts.clear();
    m_registered_bullets.bullets.clear();
    m_board.entries.clear();
    m_relationships.clear();
}

void CCustomAIScene::Update(float time, float) { UpdateBullets(time); }
