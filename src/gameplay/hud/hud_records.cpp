// The HUD's records that travel with the game state (the boss bars, the
// objective, the location) as registered classes, the boss container's own
// form ("bosses": 1, the count, then key and detail per entry), the boss's
// reference by its scene object's name, and the owned path n-tuple of bars
// and gauges.
#include "gameplay/hud/custom_hud.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token_number.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/object/scene_object_refs.h"

#include <utility>

using HudBossCtx = CCustomHUD::t_bosshealth_ctx;
using HudBossDetail = CCustomHUD::t_bosshealth_ctx::t_bosshealth_detail;

// The name, the size and the parent descriptor are all that is given here; the member tables are
// not. Each constructor below hands its own table to the descriptor of its class.
CRTTI HudBossCtx::ms_rtti("CCustomHUD::t_bosshealth_ctx", sizeof(HudBossCtx), &CSerializableObject::ms_rtti);
CRTTI HudBossDetail::ms_rtti("CCustomHUD::t_bosshealth_ctx::t_bosshealth_detail", sizeof(HudBossDetail),
                                   &CSerializableObject::ms_rtti);
CRTTI CCustomHUD::t_objectives_ctx::ms_rtti("CCustomHUD::t_objectives_ctx", sizeof(CCustomHUD::t_objectives_ctx),
                                            &CSerializableObject::ms_rtti);
CRTTI CCustomHUD::t_location_ctx::ms_rtti("CCustomHUD::t_location_ctx", sizeof(CCustomHUD::t_location_ctx),
                                          &CSerializableObject::ms_rtti);

namespace {

constexpr const char* kHudRecordsSource = "hud_records";

}  // namespace

// Registers the container alone. The layout and the icons, which the boss panel reads from the
// same object, have no row in the table.
HudBossCtx::t_bosshealth_ctx()
{
    // Flag and table are statics, shared by all objects of the class and still alive when the
    // constructor returns. The other three constructors follow the same pattern.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"bosses", 0, CV_MEMBER_OFFSET(bosses), int32_t(sizeof(bosses)), MT_XC, MF_SERIALISE, nullptr},
    };
    // The count is written by hand, so a row added to or taken from the table needs it changed
    // too.
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 1, kHudRecordsSource);
}

// The boss goes in as a reference, while its name and icon token are members of their own. The
// panel can therefore still show both when the reference leads to no object.
HudBossDetail::t_bosshealth_detail()
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"active", 0, CV_MEMBER_OFFSET(active), 4, MT_B4, MF_SERIALISE, nullptr},
        {"active_boss", 0, CV_MEMBER_OFFSET(active_boss), int32_t(sizeof(active_boss)), MT_XR, MF_SERIALISE,
         nullptr},
        {"active_boss_tkn", 0, CV_MEMBER_OFFSET(active_boss_tkn), 4, MT_U4, MF_SERIALISE, nullptr},
        {"active_boss_icon_tkn", 0, CV_MEMBER_OFFSET(active_boss_icon_tkn), 4, MT_U4, MF_SERIALISE, nullptr},
        {"active_boss_name", 0, CV_MEMBER_OFFSET(active_boss_name), int32_t(sizeof(active_boss_name)), MT_SS,
         MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 5, kHudRecordsSource);
}

// Status, texts and timeout are registered; the layout with its textures and positions is not. The
// rows name the completed text first, whereas the panel's arrays begin with the uncompleted one,
// so the two orders must not be mixed up.
CCustomHUD::t_objectives_ctx::t_objectives_ctx()
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"status", 0, CV_MEMBER_OFFSET(status), 4, MT_I4, MF_SERIALISE, nullptr},
        {"txt_completed", 0, CV_MEMBER_OFFSET(txt_completed), int32_t(sizeof(CSharedStr)), MT_SS, MF_SERIALISE,
         nullptr},
        {"txt_uncompleted", 0, CV_MEMBER_OFFSET(txt_uncompleted), int32_t(sizeof(CSharedStr)), MT_SS, MF_SERIALISE,
         nullptr},
        {"txt_failed", 0, CV_MEMBER_OFFSET(txt_failed), int32_t(sizeof(CSharedStr)), MT_SS, MF_SERIALISE, nullptr},
        {"timeout", 0, CV_MEMBER_OFFSET(timeout), 4, MT_F4, MF_SERIALISE, nullptr},
        {"str", 0, CV_MEMBER_OFFSET(str), int32_t(sizeof(CSharedStr)), MT_SS, MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 6, kHudRecordsSource);
}

// As with the objective, the layout has no row. The timeout is compared with the time given to
// CCustomHUD::Render, so it is a point in time and not a length.
CCustomHUD::t_location_ctx::t_location_ctx()
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"active", 0, CV_MEMBER_OFFSET(active), 4, MT_B4, MF_SERIALISE, nullptr},
        {"txt_0", 0, CV_MEMBER_OFFSET(txt_0), int32_t(sizeof(CSharedStr)), MT_SS, MF_SERIALISE, nullptr},
        {"txt_1", 0, CV_MEMBER_OFFSET(txt_1), int32_t(sizeof(CSharedStr)), MT_SS, MF_SERIALISE, nullptr},
        {"txt_2", 0, CV_MEMBER_OFFSET(txt_2), int32_t(sizeof(CSharedStr)), MT_SS, MF_SERIALISE, nullptr},
        {"timeout", 0, CV_MEMBER_OFFSET(timeout), 4, MT_F4, MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 5, kHudRecordsSource);
}

// ---- the boss's reference ----

void HudBossDetail::t_boss_ref::Set(CGameSimObjectIface* boss)
{
    // The handle serves Get, the name serves Resolve, which finds the object again by it. A null
    // boss empties both, so neither outlives the other here.
    m_handle = boss ? boss->GetHandle() : CObjRef();
    m_name = boss ? GameObjectRefName(boss->GetObject()) : nullptr;
}

CGameSimObjectIface* HudBossDetail::t_boss_ref::Get() const
{
    // The cast relies on Set and Resolve, which take the handle from a CGameSimObjectIface. A
    // handle to another kind of object must not be stored here.
    return static_cast<CGameSimObjectIface*>(m_handle.Get());
}

const char* HudBossDetail::t_boss_ref::GetTargetName(void*)
{
    // The name is asked from the object itself and not taken from m_name. Without an object the
    // answer is null, even if m_name still holds a name.
    CGameSimObjectIface* boss = Get();
    return boss ? GameObjectRefName(boss->GetObject()) : nullptr;
}

int HudBossDetail::t_boss_ref::Resolve(void* context)
{
    // The context arrives untyped and is cast unchecked, so the caller must pass a pointer to an
    // ISceneObjectFinder.
    CBaseObject* object = FindGameObjectRef(m_name.GetText(), static_cast<ISceneObjectFinder*>(context));
    // An object of another class ends up as null here, just like a name that finds nothing, and
    // the handle is then emptied.
    CGameSimObjectIface* boss = dynamic_cast<CGameSimObjectIface*>(object);
    m_handle = boss ? boss->GetHandle() : CObjRef();
    // A boss that was not found is not reported as a failure: the result is 1 either way.
    return 1;
}

// ---- "bosses" ----

bool HudBossCtx::t_bosses::Write(COStream* stream, void* context)
{
    // Two entries with the keys 3 and 7 give 1, 2, 3, detail, 7, detail. Read expects exactly this
    // order.
    if (!stream->WriteInt(1) || !stream->WriteInt(int32_t(entries.size())))
        return false;
    // Each entry must own a detail, as the pointer is used without a test. The first failing write
    // ends the loop and leaves what was written before it in the stream.
    for (auto& [key, detail] : entries)
        if (!stream->WriteInt(key) || !detail->Write(stream, context))
            return false;
    return true;
}

bool HudBossCtx::t_bosses::Read(CIStream* stream, void* context)
{
    CToken first = stream->NextToken();
    first.Clear();
    int32_t count = 0;
    // Any positive leading integer is accepted, not just the 1 that Write puts out. A count of 0
    // is valid and gives an empty container.
    if (first.kind != TK_INTEGER || first.value.i <= 0 || !ReadTokenAsInt(stream, &count) || count < 0)
        return false;
    // The old entries go only after the head has been read, so a bad head leaves them as they
    // were. A failure further on leaves the entries read up to then.
    entries.clear();
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = 0;
        if (!ReadTokenAsInt(stream, &key))
            return false;
        auto detail = std::make_unique<HudBossDetail>();
        if (!detail->Read(stream, context))
            return false;
        // A detail is stored only when it was read completely. A repeated key replaces the earlier
        // detail, so there can be fewer entries than the count says.
        entries[key] = std::move(detail);
    }
    return true;
}

// ---- the path of a bar or gauge ----

CCustomHUD::t_path::t_path(t_path&& other) noexcept
    : m_tuple(std::exchange(other.m_tuple, nullptr)), m_items(std::exchange(other.m_items, nullptr))
{
}

CCustomHUD::t_path& CCustomHUD::t_path::operator=(t_path&& other) noexcept
{
    // Without this test, assigning a path to itself would destroy it in Reset and leave it empty.
    if (this != &other) {
        // The path held so far must be released before its pointers are overwritten. The source is
        // left with nulls, so that one tuple has one owner.
        Reset();
        m_tuple = std::exchange(other.m_tuple, nullptr);
        m_items = std::exchange(other.m_items, nullptr);
    }
    return *this;
}

void CCustomHUD::t_path::Set(const char* path)
{
    Reset();
    CNTuple::t_item* items = nullptr;
    m_tuple = path ? CNTuple::FromPath(path, &items) : nullptr;
    // Tuple and items come from one FromPath call and are destroyed together, so they are kept as
    // a pair. A null path, or one that yields no tuple, leaves both null.
    m_items = m_tuple ? items : nullptr;
}

void CCustomHUD::t_path::Reset()
{
    if (m_tuple)
        CNTuple::DestroyPath(m_tuple, static_cast<CNTuple::t_item*>(m_items));
    // With both pointers cleared, a second Reset does nothing.
    m_tuple = nullptr;
    m_items = nullptr;
}
