// The active object: start and stop of model and part, the paced sensation
// update and damage delivery to the part.
#include "gameplay/active/custom_active_object.h"

#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"

// Joins a model object with a sensation part and steers both through the object's life. OnCreate
// starts the model before the part and OnDestroy releases them in reverse; in between, OnUpdate
// runs the part at random intervals and OnEvent routes damage to it. The two time members hold the
// schedule, and is_destroyed shuts damage off.
CRTTI CCustomActiveObject::ms_rtti("CCustomActiveObject", sizeof(CCustomActiveObject), &CBaseModel::ms_rtti);

namespace {

[[maybe_unused]] const int g_custom_active_link = AddGamesLink(
    [](CGameBase* game) { return RegisterGameObjectClass<CCustomActiveObject>(game, "co_active_object"); });

}  // namespace

CCustomActiveObject::CCustomActiveObject(CGameBase* game, CSceneObject* scene_object)
    : CBaseModel(game, scene_object), m_part(this, nullptr)
{
    // Both statics are shared by all instances: the table is attached once and has to outlive each
    // object.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"is_destroyed", 0, CV_MEMBER_OFFSET(is_destroyed), 4, MT_U4, MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 1, "co_active_object");
}

CCustomActiveObject::~CCustomActiveObject() = default;

int CCustomActiveObject::OnCreate(CGameBase* game)
{
    // The part is initialised only if the model started.
    if (!CBaseModel::OnCreate(game) || !m_part.Init())
        return 0;
    m_part.RegisterToAIScene(GetCurrentTime(), 0.0f);
    // A time of -1 makes the first update at time 0 or later due at once.
    m_next_sensation_time = -1.0f;
    m_last_sensation_time = -1.0f;
    is_destroyed = 0;
    return 1;
}

void CCustomActiveObject::OnDestroy(CGameBase* game)
{
    m_part.Release();
    CBaseModel::OnDestroy(game);
}

int CCustomActiveObject::PostRead()
{
    const int result = CBaseModel::PostRead();
    m_part.Init();
    return result;
}

int CCustomActiveObject::OnUpdate(float time, float step)
{
    if (m_part.IsActivated() && time >= m_next_sensation_time) {
        m_last_sensation_time = time;
        // At time 10.0 with a drawn wait of 0.1 the part next runs at the first frame from 10.1
        // on.
        m_next_sensation_time = time + Uniform(kSensationWaitMin, kSensationWaitMax);
        m_part.OnUpdate(time, step);
    }
    CBaseModel::OnUpdate(time, step);
    return 1;
}

int CCustomActiveObject::OnEvent(const CGameObjectEvent& event)
{
    if (event.type != OE_DAMAGE)
        return CBaseModel::OnEvent(event);
    // A mask of 5 contains bit 4 and passes the damage on; a mask of 3 does not.
    if (is_destroyed == 0 && (m_part.GetSensationMask() & 4u) != 0)
        m_part.RaiseOnTakeDamage(event);
    return 1;
}
