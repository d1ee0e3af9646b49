// CBaseModel::CHMetaAnim, the auto-load meta-animation graph, and its core
// factory "res_manim".
#include "gameobjects/model/base_model.h"

#include "core/server/core_factory.h"
#include "foundation/rtti/link_lists.h"
#include "core/server/engine_core.h"

// Loads a meta-animation file into the owning model's sequencer and keeps the handle until Unload.
// The core factory makes instances without an owner; RegAutoLoadRes supplies it, and Load finds
// the sequencer through it.
CRTTI CBaseModel::CHMetaAnim::ms_rtti("CBaseModel::CHMetaAnim", sizeof(CBaseModel::CHMetaAnim),
                                      &CGameObject::CAutoLoadRes::ms_rtti);

namespace {

int RegisterManimRes(CEngineCore* core)
{
    return RegisterCoreFactory(core, "res_manim", [] { return new CBaseModel::CHMetaAnim(); });
}

// Exists for its initializer, which hands the registration function to AddCoreLink during static
// initialization.
[[maybe_unused]] const int g_manim_res_registered = AddCoreLink(RegisterManimRes);

}  // namespace

// Needed here because a base destructor can't reach this class's Unload.
CBaseModel::CHMetaAnim::~CHMetaAnim() { Unload(); }

CMetaAnimSequencer* CBaseModel::CHMetaAnim::Sequencer() const
{
    auto* model = dynamic_cast<CBaseModel*>(GetOwner());
    return model ? model->GetManimSequencer() : nullptr;
}

int CBaseModel::CHMetaAnim::Load()
{
    const char* file = GetFileName();
    CMetaAnimSequencer* sequencer = Sequencer();
    if (!file || !*file || !sequencer)
        return 0;
    // Comes after the checks, so a missing file name or sequencer leaves the earlier animation
    // loaded.
    Unload();
    m_handle = sequencer->LoadMetaAnimation(file);
    m_loaded_on = m_handle ? sequencer : nullptr;
    return m_handle ? 1 : 0;
}

int CBaseModel::CHMetaAnim::Unload()
{
    // Uses the sequencer that issued the handle, without asking the owner, which may already be
    // cleared.
    if (m_handle && m_loaded_on)
        m_loaded_on->UnloadMetaAnimation(m_handle);
    m_handle = nullptr;
    m_loaded_on = nullptr;
    return 1;
}

CMAnimNode* CBaseModel::CHMetaAnim::FindNode(const char* name)
{
    return m_handle && m_loaded_on && name ? m_loaded_on->FindManimNode(m_handle, name) : nullptr;
}
