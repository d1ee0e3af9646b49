// CCustomPalpost: its members, flags, attach and factory.
#include "gameplay/placed/custom_palpost.h"

#include "core/core_imports.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/object/game_class_check.h"

#include <iterator>

// Turns the script settings of a cover post into a bit mask and makes the post known to the AI
// scene. The constructor binds the globals, attach reads them once into the mask, and NPC code
// then reads the mask and sets the lock through the interface that QueryInterface hands out.
CRTTI CCustomPalpost::ms_rtti("CCustomPalpost", sizeof(CCustomPalpost), &CDummyObject::ms_rtti);

// The position in this list is the bit number, so reordering it changes the meaning of the mask;
// kUseCrouch and kUseStand rely on indices 2 and 3.
const char* const CCustomPalpost::kFlagGlobals[kFlagCount] = {"use_left_side", "use_right_side", "use_crouch",
                                                                "use_stand", "use_grenades"};

namespace {

[[maybe_unused]] const int g_palpost_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CCustomPalpost>(game, "custom_palpost"); });

constexpr uint8_t kPalpostSaved = MF_READ | MF_WRITE | MF_SERIALISE;

}  // namespace

#define PALPOST_MEMBER(type, name) {#name, 0, CV_MEMBER_OFFSET(name), int32_t(sizeof(name)), type, kPalpostSaved, nullptr}

CCustomPalpost::CCustomPalpost(CGameBase* game, CSceneObject* scene_object) : CDummyObject(game, scene_object)
{
    // Shared by all posts, so that the member table is attached for the class and not again for
    // each object.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        PALPOST_MEMBER(MT_U, m_locked_flag),
        PALPOST_MEMBER(MT_XR, m_locked_agent),
        PALPOST_MEMBER(MT_U, m_use_flags),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, int32_t(std::size(members)), "palpost");
    for (int32_t i = 0; i < kFlagCount; ++i)
        m_flag_globals[i].BindInt(kFlagGlobals[i], this, 1);
}

void* CCustomPalpost::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<CCustomPalpostIface>(this, crc, code))
        return iface;
    return CDummyObject::QueryInterface(crc, code);
}

bool CCustomPalpost::Validate(CBaseObject* log) { return ValidateGameClass(this, log, "PALPOST"); }

int CCustomPalpost::BeginGameObject(CGameBase* game)
{
    if (!CDummyObject::BeginGameObject(game))
        return 0;
    if (CCustomAIScene* ai_scene = GameAIScene(this))
        ai_scene->AddPalpost(this);
    // Starting from zero drops bits left by an earlier attach. With only use_crouch and use_stand
    // non-zero, the loop gives 0x4 | 0x8 = 0xC.
    m_use_flags = 0;
    for (int32_t i = 0; i < kFlagCount; ++i)
        if (m_flag_globals[i].IsNonZero())
            m_use_flags |= 1u << i;
    return 1;
}
