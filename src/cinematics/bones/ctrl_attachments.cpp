/*
 * Keeps models hung on the bones of an animated target and turns changes of a shot number into
 * muzzle effects. Member access arrives at HumanAccessor, which passes model names to Attach and
 * shot numbers to WriteShot. Attach and Detach keep three things in step: the object taken from
 * the model cache, its attachment in the target, and the name under which the cache must get it
 * back. FireShot depends on that state, as it places the effect through the model held in the
 * slot.
 */
#include "cinematics/bones/ctrl_attachments.h"

#include "anim/anim_sequencer.h"
#include "cinematics/cinematics_imports.h"
#include "cinematics/controllers/controller_kinds.h"
#include "cinematics/params/anim_param_scalar.h"
#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/model/anim_model.h"
#include "scene/graph/scene_factory.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <string>

CRTTI CAnimatableAttachements::ms_rtti("CAnimatableAttachements", sizeof(CAnimatableAttachements),
                                       &CAnimatableBase::ms_rtti);
CRTTI CAnimatableAttachementsHuman::ms_rtti("CAnimatableAttachementsHuman", sizeof(CAnimatableAttachementsHuman),
                                            &CAnimatableAttachements::ms_rtti);

namespace {

// These constants exist for their initialisers, which register the controller kind and its factory
// during static initialisation; nothing reads the values.
[[maybe_unused]] const int g_attachments_kind = AddControllerKind(CAnimatableAttachementsHuman::kFactoryName);
[[maybe_unused]] const int g_attachments_registered =
    AddSceneLink(RegisterSceneClassFactory<CAnimatableAttachementsHuman>);

constexpr const char* kModelFolder = "DATA\\MODELS";
// Indexed by slot, so the order must follow kLeft and kRight.
constexpr const char* kShotTracks[2] = {"Left hand Shot", "Right hand Shot"};

CModelCacheIface* ModelCacheOf(CEngineCore* core)
{
    return core ? QueryCoreIface<CModelCacheIface>(core->GetModelCache()) : nullptr;
}

// A row-major 4x4 matrix from its sixteen values.
Matrix44 OffsetMatrix(std::initializer_list<float> values)
{
    Matrix44 m;
    int i = 0;
    // Nothing bounds the index, so callers must pass no more than sixteen values; fewer would
    // leave the rest unset here. Elements 3, 7 and 11 hold the translation.
    for (float value : values)
        m.m[i++] = value;
    return m;
}

// The bone's model-space matrix of the object after its matrices were brought up to date → 1; 0
// without sequencer or bone.
int BoneModelMatrix(CAnimObject* object, const char* bone_name, Matrix44* out)
{
    CAnimSequencer* sequencer = object ? object->GetSequencer() : nullptr;
    if (!sequencer)
        return 0;
    sequencer->AccessMatrixCache(1);
    const t_anim_bone* bone = sequencer->FindBone(bone_name);
    if (!bone)
        return 0;
    *out = bone->tm;
    return 1;
}

}  // namespace

CAnimatableAttachements::CAnimatableAttachements(CScene* scene) : CAnimatableObserving(scene) {}

// Destroying the slots alone would delete the models while the target still held their attachments
// and the cache still waited for its Release calls.
CAnimatableAttachements::~CAnimatableAttachements() { DetachAll(); }

int CAnimatableAttachements::IsTargetCompatible(CSceneObject* object)
{
    return dynamic_cast<CAnimModel*>(object) ? 1 : 0;
}

CAnimModel* CAnimatableAttachements::TargetModel() { return dynamic_cast<CAnimModel*>(GetTarget()); }

// The index is the lasting handle to a slot: adding another may move the vector's storage and
// invalidate references obtained from Slot.
size_t CAnimatableAttachements::AddSlot(const char* bone, const Matrix44& offset)
{
    t_slot slot;
    slot.bone = CSharedStr(bone);
    slot.offset = offset;
    m_slots.push_back(std::move(slot));
    return m_slots.size() - 1;
}

// Splits at both kinds of separator and compares whole components, so "guns\..\x" is refused while
// "a..b" passes. A colon is refused anywhere in the name.
int CAnimatableAttachements::IsModelNameInside(const char* name)
{
    if (!name || !*name || name[0] == '\\' || name[0] == '/' || std::strchr(name, ':'))
        return 0;
    const std::string text(name);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find_first_of("\\/", start);
        const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return 0;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return 1;
}

int CAnimatableAttachements::Attach(size_t index, const char* name)
{
    t_slot& slot = m_slots[index];
    const char* text = name ? name : "";
    // This comes before the target check, so repeating the current name succeeds even without a
    // target and does not reload the model.
    if (slot.model_name.GetText() && *slot.model_name.GetText() && strcasecmp(slot.model_name.GetText(), text) == 0)
        return 1;
    CAnimModel* target = TargetModel();
    CAnimObject* object = target ? target->GetAnimObject() : nullptr;
    if (!object)
        return 0;
    // The old model goes before the new one is tried, so a failed load leaves the slot empty.
    // Without a target the function has already returned and the slot keeps what it had.
    if (slot.model)
        Detach(index);
    if (!*text || std::strcmp(text, " ") == 0)
        return 1;
    CEngineCore* core = CoreForParams();
    CModelCacheIface* cache = ModelCacheOf(core);
    // The name check runs first, so a refused name never reaches the cache. Each object obtained
    // from Get is owned here and must be matched by one Release under the same name.
    std::unique_ptr<CAnimObject> model(IsModelNameInside(text) && cache ? cache->Get(text, core) : nullptr);
    if (!model) {
        Error("cannot load \"%s\"", text);
        return 0;
    }
    slot.attachment = object->AddBoneAttachment(model.get(), slot.offset, slot.bone.GetText());
    if (!slot.attachment) {
        // Same order as in Detach: the object is destroyed first, then its name is released.
        model.reset();
        cache->Release(text);
        return 0;
    }
    // Model and name are stored only after the attachment succeeded, so a slot with a name also
    // has a model.
    slot.model = std::move(model);
    slot.model_name = CSharedStr(text);
    return 1;
}

// The order matters: the attachment is removed while the model still exists, then the model is
// destroyed, and the name is cleared last because Release needs it. When the target no longer
// resolves, only the removal is skipped. An empty slot is left alone, so repeated calls are
// harmless.
void CAnimatableAttachements::Detach(size_t index)
{
    t_slot& slot = m_slots[index];
    if (!slot.model)
        return;
    CAnimModel* target = TargetModel();
    if (target && target->GetAnimObject() && slot.attachment)
        target->GetAnimObject()->RemoveBoneAttachment(slot.attachment);
    slot.attachment = nullptr;
    slot.model.reset();
    if (CModelCacheIface* cache = ModelCacheOf(CoreForParams()))
        cache->Release(slot.model_name.GetTextOrEmpty());
    slot.model_name = CSharedStr();
}

void CAnimatableAttachements::DetachAll()
{
    for (size_t i = 0; i < m_slots.size(); ++i)
        Detach(i);
}

int CAnimatableAttachements::OnDeactivate()
{
    const int result = CAnimatableObserving::OnDeactivate();
    DetachAll();
    return result;
}

int CAnimatableAttachements::OnStop()
{
    DetachAll();
    return 1;
}

CAnimatableAttachementsHuman::CAnimatableAttachementsHuman(CScene* scene) : CAnimatableAttachements(scene)
{
    // The left hand must be added first: HumanAccessor derives the slot number from the member
    // index, and kLeft is 0.
    AddSlot("Bip01 L Hand", OffsetMatrix({-0.00868f, -0.08319f, 0.9965f, 1.46747f, 0.0126f, -0.99646f, -0.08307f,
                                          -0.24918f, 0.99988f, 0.01184f, 0.0097f, 0.27907f, 0, 0, 0, 1}));
    AddSlot("Bip01 R Hand", OffsetMatrix({0.00039f, -0.08433f, 0.99644f, 1.45038f, -0.02425f, 0.99614f, 0.08431f,
                                          0.23571f, -0.99971f, -0.0242f, -0.00165f, 0.33357f, 0, 0, 0, 1}));
    static bool attached = false;
    static const char* const names[4] = {"l_hand_gun", "r_hand_gun", "l_hand_gun_shot", "r_hand_gun_shot"};
    static CRTTI::t_member_dscr members[4];
    // The table is static and shared by all instances, so it is filled only until it has been
    // attached. The third field carries the index that HumanAccessor tells the members apart by.
    for (int32_t i = 0; !attached && i < 4; ++i)
        members[i] = {names[i], 0, i, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableAttachementsHuman::HumanAccessor};
    AttachMemberTableOnce(attached, this, ms_rtti, members, 4, "kernel/scene/animation/controllers/attachments");
    SetEntity(kEntityClass);
    InitParams();
}

CSceneObject* CAnimatableAttachementsHuman::Clone(CScene* scene, int) { return CloneController(this, scene); }

int CAnimatableAttachementsHuman::OnPlay()
{
    // Reset before the base operation, so that a shot number written in the course of it already
    // counts as the first.
    m_last_shot[kLeft] = m_last_shot[kRight] = -1;
    return CAnimatableAttachements::OnPlay();
}

int CAnimatableAttachementsHuman::HumanAccessor(void* object, int32_t index, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CAnimatableAttachementsHuman*>(static_cast<CBaseObject*>(object));
    if (!self || index < 0 || index > 3)
        return 0;
    // The lowest bit picks the hand and the range picks the kind: index 3 gives slot 1, the right
    // hand's shot counter.
    const size_t slot = size_t(index & 1);
    if (index < 2) {
        if (!direction)
            return value->SetString(0, self->Slot(slot).model_name.GetText()) ? 1 : 0;
        const char* name = nullptr;
        return value->GetString(0, &name) ? self->Attach(slot, name) : 0;
    }
    if (direction)
        return self->WriteShot(slot, *value);
    // Reading has a side effect here, as it rewrites the key values of the shot track.
    return value->SetFloat(0, float(self->RenumberShots(slot))) ? 1 : 0;
}

int CAnimatableAttachementsHuman::WriteShot(size_t slot, const CNTuple& value)
{
    float number = 0.0f;
    if (!value.GetFloat(0, &number))
        return 0;
    // A value no 32-bit integer holds changes nothing.
    if (!std::isfinite(number) || number >= 2147483648.0f || number < -2147483648.0f)
        return 1;
    const int32_t shot = int32_t(number);
    // Writing 0, 0, 1 after play stores 0, does nothing, then fires once. Fractions are cut off,
    // so 1.0 followed by 1.9 is still the same shot. A written -1 reads as "no shot yet", and the
    // next value only sets the counter.
    if (shot != m_last_shot[slot] && m_last_shot[slot] != -1)
        FireShot(slot);
    m_last_shot[slot] = shot;
    return 1;
}

int CAnimatableAttachementsHuman::RenumberShots(size_t slot)
{
    CAnimatableParam* track = GetParam(FindParam(kShotTracks[slot]));
    if (!track)
        return -1;
    // Distinct numbers make neighbouring keys differ, which WriteShot needs to see a new shot.
    // Keys holding 0, 5, 5 become 0, 1, 2 and the result is 3, the number a key appended next
    // would need.
    for (int key = 0; key < track->GetNumKeys(); ++key) {
        CNTuple::t_item item;
        CNTuple number(&item, 1);
        number.SetInt(0, key);
        track->SetKeyValue(track->GetKeyTime(key), number);
    }
    return track->GetNumKeys();
}

// Plays the effect for the model in the slot. It quietly does nothing when the simulation is not
// running, the slot is empty, the hand bone or "muzzle" is not found, or no hook is set.
void CAnimatableAttachementsHuman::FireShot(size_t index)
{
    CEngineCore* core = CoreForParams();
    CBaseObject* game = core ? core->GetGame() : nullptr;
    CGameIface* running = QueryCoreIface<CGameIface>(game);
    if (!running || !running->IsSimulationRunning())
        return;
    t_slot& slot = Slot(index);
    CAnimModel* target = TargetModel();
    Matrix44 bone, muzzle;
    if (!slot.model || !target || !BoneModelMatrix(target->GetAnimObject(), slot.bone.GetText(), &bone))
        return;
    Matrix44 placed = target->GetLocalTM().Multiply(bone.Multiply(slot.offset));
    if (!BoneModelMatrix(slot.model.get(), "muzzle", &muzzle))
        return;
    placed = placed.Multiply(muzzle);
    const t_scene_anim_hooks& hooks = GetSceneAnimHooks();
    // In the row-major layout, elements 3, 7, 11 are the position and 2, 6, 10 the direction.
    if (hooks.weapon_muzzle_effect)
        hooks.weapon_muzzle_effect(game, Vec3(placed.m[3], placed.m[7], placed.m[11]),
                                   Vec3(placed.m[2], placed.m[6], placed.m[10]), nullptr);
}

int CAnimatableAttachementsHuman::ValidateSubdivMapping(int32_t arg)
{
    const int valid = CAnimatableAttachements::ValidateSubdivMapping(arg);
    CEngineCore* core = CoreForParams();
    CMultiFileSystem* files = core ? core->GetFileSystem() : nullptr;
    // Problems are only reported and never alter the result. A parameter that is not a string
    // track is passed over, and without a file system every key is reported.
    for (int param = 0; param < 2; ++param) {
        auto* texts = dynamic_cast<CAnimatableParamSTRING*>(GetParam(param));
        for (int key = 0; texts && key < texts->GetNumKeys(); ++key) {
            const char* text = texts->GetKeyString(key);
            const std::string path = std::string(kModelFolder) + "\\" + (text ? text : "");
            if (!text || !IsModelNameInside(text) || !files || !files->FileExists(path.c_str()))
                Error("%s:%s: param#%d key#%d: Undefined model \"%s\"", GetRTTI()->GetName(), NameForMessages(), param,
                      key, text ? text : "");
        }
    }
    return valid;
}
