// CBaseModel: construction and life, the motion mixer and played nodes, the
// user commands of the graphs, and bone attachments.
#include "gameobjects/model/base_model.h"

#include "anim/anim_adaptor.h"
#include "anim/motion_mixer.h"
#include "foundation/ntuple/ntuple.h"
#include "geometry/model/anim_model.h"
#include "scene/object/scene_object.h"

#include <cstring>
#include <strings.h>

// Joins a game object to its scene object's animation. The sequencer pointer is resolved when the
// object starts and whenever its scene object is made, and is tried again when the mixer is first
// asked for. PlayAnim needs both: it wraps a node of the default graph in an adaptor and queues it
// on the mixer, which OnUpdate advances. User commands raised while a graph plays return through
// the receiver as posted events. Bone attachments live in a list of entries that exists only while
// something is attached.
CRTTI CBaseModel::ms_rtti("CBaseModel", sizeof(CBaseModel), &CGameObject::ms_rtti);

namespace {

// Turns the graphs' user commands into events posted to the model: kind 0 → 20 with the value,
// 1 and 2 → 18 and 19, 4 (a named command) → 21 with the text; others are dropped.
class CUsrCmdReceiver : public CMAnimEventTarget {
public:
    explicit CUsrCmdReceiver(CBaseModel* owner) : m_owner(owner) {}

    void OnEvent(const CMAnimNode::t_event* event) override
    {
        if (!event)
            return;
        CGameObjectEvent posted;
        posted.time = -1.0f;
        switch (event->kind) {
        case 0: posted.type = OE_MANIM_USR_VALUE; break;
        case 1: posted.type = OE_MANIM_USR_1; break;
        case 2: posted.type = OE_MANIM_USR_2; break;
        case CMAnimNode::t_event::kCommand: posted.type = OE_MANIM_USR_COMMAND; break;
        default: return;
        }
        if (posted.type != OE_MANIM_USR_COMMAND) {
            // Kinds 0, 1 and 2 all carry the event's crc field as raw bytes at the start of the
            // payload; only a named command carries text.
            std::memcpy(posted.payload, &event->crc, sizeof(event->crc));
        } else {
            const char* text = event->text ? event->text : "";
            const size_t length = strnlen(text, sizeof(posted.payload));
            // The strict comparison keeps room for the terminating zero: in a 96-byte payload 95
            // characters fit and 96 do not. A longer text is logged, cut to the payload's size,
            // and the event is still posted without it.
            if (length < sizeof(posted.payload))
                std::memcpy(posted.payload, text, length + 1);
            else
                m_owner->TimedLog("EVENT_MANIM_USR_COMMAND command str \"%.*s\" too long",
                                  int(sizeof(posted.payload)), text);
        }
        m_owner->PostEvent(posted);
    }

private:
    CBaseModel* m_owner;
};

}  // namespace

CBaseModel::CBaseModel(CGameBase* game, CSceneObject* scene_object)
    : CGameObject(game, scene_object), m_usr_cmd_receiver(std::make_unique<CUsrCmdReceiver>(this))
{
    // The variable is bound before the graph receives its address, and it is declared ahead of the
    // graph so that it outlives it.
    m_manim_default_var.BindString("manim_default", this, "");
    m_default_manim = std::make_unique<CHMetaAnim>(this);
    m_default_manim->SetName("manim_default");
    m_default_manim->SetFileVar(&m_manim_default_var);
    RegisterBaseModelExports();
}

CBaseModel::~CBaseModel()
{
    // Inside the destructor the virtual DetachFromBone resolves to this class's version, so an
    // override in a derived class is not reached from here.
    DetachAll();
    m_default_manim.reset();
}

CAnimObject* CBaseModel::GetModelAnimObject()
{
    auto* model = dynamic_cast<CAnimModel*>(GetSceneObj());
    return model ? model->GetAnimObject() : nullptr;
}

void CBaseModel::ResolveSequencer()
{
    CAnimObject* object = GetModelAnimObject();
    m_manim_seq = object ? dynamic_cast<CMetaAnimSequencer*>(object->GetSequencer()) : nullptr;
}

CBaseObject* CBaseModel::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    const char* step = nullptr;
    if (path.GetSize() > 0 && path.GetString(0, &step) && step && strcasecmp(step, "motion_mixer") == 0) {
        *consumed = 1;
        return m_motion_mixer;
    }
    return CGameObject::GetSubObject(path, consumed);
}

int CBaseModel::OnUpdate(float time, float step)
{
    if (!CGameObject::OnUpdate(time, step))
        return 0;
    // The mixer runs after the game object's update, so a node queued during that update already
    // advances in the same frame.
    if (m_motion_mixer)
        m_motion_mixer->Update(time, step);
    return 1;
}

int CBaseModel::OnSObjCreated()
{
    ResolveSequencer();
    return 1;
}

int CBaseModel::OnCreate(CGameBase* game)
{
    // Must come before the game object's start: that loads the default graph, and Load answers 0
    // without a sequencer.
    ResolveSequencer();
    return CGameObject::OnCreate(game);
}

void CBaseModel::OnDestroy(CGameBase* game)
{
    CGameObject::OnDestroy(game);
    // Only the queues are emptied, since the mixer belongs to the animated object.
    if (m_motion_mixer)
        m_motion_mixer->ClearQueues();
    DetachAll();
}

CMotionMixer* CBaseModel::GetMotionMixer()
{
    if (m_motion_mixer)
        return m_motion_mixer;
    CAnimObject* object = GetModelAnimObject();
    if (!object)
        return nullptr;
    // The sequencer is looked up before the mixer is fetched, because the binding below happens
    // only on the call that first obtains the mixer.
    if (!m_manim_seq)
        ResolveSequencer();
    m_motion_mixer = object->GetMotionMixer();
    if (m_motion_mixer)
        m_motion_mixer->SetSequencer(m_manim_seq);
    return m_motion_mixer;
}

CAnimAdaptor* CBaseModel::PlayAnim(int channel, const char* node_name, float a, float b, int c)
{
    CMAnimNode* node = m_default_manim->FindNode(node_name);
    if (!node) {
        Log("%s: undefined manim node \"%s\"", GetRTTI()->GetName(), node_name ? node_name : "");
        return nullptr;
    }
    CMotionMixer* mixer = GetMotionMixer();
    // Test the sequencer only after GetMotionMixer, which may be the call that resolves it.
    if (!mixer || !m_manim_seq)
        return nullptr;
    auto* adaptor = new CMetaAnimAdaptor(m_default_manim->GetHandle(), node, m_manim_seq, m_usr_cmd_receiver.get());
    CMotionMixer::t_motion_params params;
    params.fade_in = a;
    params.fade_out = b;
    params.repeat_count = c;
    // The mixer owns the adaptor only once Enqueue accepts it; after a refusal it is still ours to
    // delete.
    if (!mixer->Enqueue(channel, adaptor, params)) {
        delete adaptor;
        return nullptr;
    }
    return adaptor;
}

void CBaseModel::EnableManim(int enable)
{
    if (!m_manim_seq)
        return;
    const uint32_t flags = m_manim_seq->GetFlags();
    // Only bit 0 changes: flags 6 become 7 when enabled, and 7 become 6 when disabled.
    m_manim_seq->SetFlags(enable ? flags | 1u : flags & ~1u);
}

void CBaseModel::GetWorldPos(Vec3* out) { *out = GetWorldMatrix().GetTranslation(); }

CAnimObject::t_bone_attachment* CBaseModel::AddBoneAttachment(CAnimObject* other, const Matrix44& offset,
                                                              const char* bone)
{
    CAnimObject* object = GetModelAnimObject();
    return object && other ? object->AddBoneAttachment(other, offset, bone) : nullptr;
}

void CBaseModel::RemoveBoneAttachment(CAnimObject::t_bone_attachment* attachment)
{
    if (CAnimObject* object = GetModelAnimObject())
        object->RemoveBoneAttachment(attachment);
}

CBaseModel::t_bone_entry* CBaseModel::AttachToBone(const t_attach_request& request)
{
    if (!request.object || !request.object->IsAnimatedModel())
        return nullptr;
    auto* model = dynamic_cast<CAnimModel*>(request.object);
    // A failed cast passes null on, which AddBoneAttachment answers with null, so no entry is
    // made.
    CAnimObject::t_bone_attachment* attachment =
        AddBoneAttachment(model ? model->GetAnimObject() : nullptr, request.offset, request.bone);
    if (!attachment)
        return nullptr;
    if (!m_attachments)
        m_attachments = std::make_unique<std::list<t_bone_entry>>();
    // List nodes keep their address while others come and go, so the returned pointer stays valid
    // until its own entry is detached. The bone name is copied because the request only borrows
    // it.
    m_attachments->push_front(t_bone_entry{request.offset, request.bone ? request.bone : "", attachment,
                                           request.object});
    return &m_attachments->front();
}

void CBaseModel::DetachFromBone(t_bone_entry* entry, const Vec3* position)
{
    if (!entry || !m_attachments)
        return;
    for (auto at = m_attachments->begin(); at != m_attachments->end(); ++at) {
        // Entries are matched by address, not by content, so an entry belonging to another model
        // changes nothing.
        if (&*at != entry)
            continue;
        RemoveBoneAttachment(at->attachment);
        if (position && at->object)
            at->object->SetPosition(*position, 1);
        m_attachments->erase(at);
        // Dropping the empty list returns to the state before the first attachment, which
        // DetachAll's loop tests for on each round.
        if (m_attachments->empty())
            m_attachments.reset();
        return;
    }
}

void CBaseModel::DetachAll()
{
    // Each round relies on DetachFromBone erasing the front entry; an override that kept it would
    // make this loop endless. The null position leaves the detached objects where they are.
    while (m_attachments && !m_attachments->empty())
        DetachFromBone(&m_attachments->front(), nullptr);
}
