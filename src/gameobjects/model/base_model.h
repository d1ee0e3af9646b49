// CBaseModel: the game object of a scene object that carries an animated
// model (a CAnimModel). It resolves the model's meta-animation sequencer,
// loads a default graph (the script variable "manim_default") as its first
// auto-load resource, plays graph nodes on the model's motion mixer (made on
// demand), attaches other models to bones, posts the graphs' user commands
// to itself as events 18-21, and moves its scene object in a straight line
// toward a point (move-to) or along a scene trajectory. The agent, the
// vehicles, the rocket and the passive object derive from it.
//
// Lifecycle: OnCreate resolves the sequencer, then the game object's start
// loads the default graph; OnDestroy unloads it, clears the mixer's queues
// and detaches every bone attachment. The mixer and the sequencer belong to
// the animated object; attachment entries belong to this object. Main
// thread only.
#pragma once

#include "anim/meta_sequencer.h"
#include "anim/anim_object.h"
#include "foundation/math/quat.h"
#include "gameobjects/object/autoload_res.h"
#include "script/object/script_global_var.h"

#include <list>
#include <memory>
#include <string>

class CAnimAdaptor;
class CMotionMixer;
class CTrajectory;

class CBaseModel : public CGameObject {
    CV_DECLARE_RTTI()

public:
    class CHMetaAnim;
    // One bone attachment made by AttachToBone; owned by the model until DetachFromBone.
    struct t_bone_entry {
        Matrix44 offset;
        std::string bone;
        CAnimObject::t_bone_attachment* attachment = nullptr;
        CSceneObject* object = nullptr;
    };
    // What AttachToBone takes: the scene object to attach, its offset from the bone and the bone.
    struct t_attach_request {
        CSceneObject* object = nullptr;
        Matrix44 offset;
        const char* bone = nullptr;
    };

    // Binds "manim_default", registers the default graph as the first auto-load resource and the
    // ten script functions.
    CBaseModel(CGameBase* game, CSceneObject* scene_object);
    // Detaches every attachment.
    ~CBaseModel() override;

    // "motion_mixer" → the mixer (consumed 1; null before it was made); other steps go to the game
    // object.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    // The game object's update; with its 1 the mixer (when made) advances → 1.
    int OnUpdate(float time, float step) override;
    // Re-resolves the sequencer → 1.
    int OnSObjCreated() override;
    int OnSObjDestroyed() override { return 1; }
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;

    // ---- move-to ----
    // The current matrix with the translation replaced; SetupMove without rotation → 1.
    virtual int SetupMoveToPosition(const Vec3& position, float speed, float max_speed, float acceleration);
    // The named scene object's world matrix as the target → 1; 0 (nothing changes) when it is missing.
    virtual int SetupMoveToTarget(const char* id, float speed, float max_speed, float acceleration, int rotate);
    // The current matrix moved by the offset, no acceleration, rotation on → 1.
    virtual int SetupMoveToRelative(const Vec3& offset, float speed, float unused, float max_speed);
    virtual int SetupMove(const Matrix44& from, const Matrix44& to, float speed, float max_speed, float acceleration,
                          int rotate);
    // One step → 1 once the move had finished before this step (the step that arrives answers 0).
    virtual int MoveTo();

    // ---- trajectory following ----
    // The trajectory of that name from the parameter of key start + 1 to that of key end + 1 → 1; 0
    // when there is no such trajectory or either key lies outside its keys.
    virtual int SetupFollowTrajectory(const char* name, int start_key, int end_key, float speed, float unused,
                                      int orient);
    virtual void RestartFollowTrajectory();
    // One step → 1 once the trajectory had been finished before this step.
    virtual int FollowTrajectory();

    virtual void GetWorldPos(Vec3* out);

    // ---- bones ----
    // Forward to the animated object (null without one, or for a bone it lacks).
    virtual CAnimObject::t_bone_attachment* AddBoneAttachment(CAnimObject* other, const Matrix44& offset,
                                                              const char* bone);
    virtual void RemoveBoneAttachment(CAnimObject::t_bone_attachment* attachment);
    // Attaches the request's animated model to the bone → the entry (owned here), or null for an
    // object that is no animated model or a bone the model lacks.
    virtual t_bone_entry* AttachToBone(const t_attach_request& request);
    // Removes the attachment, moves the detached object to the position when given, frees the entry.
    virtual void DetachFromBone(t_bone_entry* entry, const Vec3* position);
    // The move-to speed now (it grows by the acceleration up to the maximum).
    float GetMoveSpeed() const { return m_move.speed; }
    int GetAttachmentCount() const { return m_attachments ? int(m_attachments->size()) : 0; }

    // Sets (non-zero) or clears bit 0 (the graphs run) of the sequencer's flag word.
    virtual void EnableManim(int enable);

    // ---- graphs ----
    CMetaAnimSequencer* GetManimSequencer() const { return m_manim_seq; }
    // The mixer of the animated object, made and bound to the sequencer on the first call; null
    // without an animated model.
    CMotionMixer* GetMotionMixer();
    CHMetaAnim& GetDefaultManim() { return *m_default_manim; }
    // Queues the default graph's node on the mixer's channel (fade in a, fade out b, c repeats) →
    // the adaptor (the mixer's), or null: "%s: undefined manim node \"%s\"" for a node the graph
    // lacks, or the mixer refused it.
    CAnimAdaptor* PlayAnim(int channel, const char* node, float a, float b, int c);
    // The receiver the graphs' user commands go to (it posts them to this object).
    CMAnimEventTarget* GetUsrCmdReceiver() { return m_usr_cmd_receiver.get(); }
    // The scene object's animated object, or null when it is no animated model.
    CAnimObject* GetModelAnimObject();

private:
    void RegisterBaseModelExports();
    void ResolveSequencer();
    void DetachAll();
    // Writes the world matrix through the transform update that moves linked children.
    void PlaceAt(const Matrix44& matrix);

    CMetaAnimSequencer* m_manim_seq = nullptr;
    CMotionMixer* m_motion_mixer = nullptr;
    std::unique_ptr<CMAnimEventTarget> m_usr_cmd_receiver;
    CScriptGlobalVar m_manim_default_var;
    std::unique_ptr<CHMetaAnim> m_default_manim;
    std::unique_ptr<std::list<t_bone_entry>> m_attachments;

    struct t_move_state {
        float last_time = 0.0f;
        float distance = 0.0f;
        float speed = 0.0f;
        float max_speed = 0.0f;
        float acceleration = 0.0f;
        int rotate = 0;
        int finished = 1;
        Vec3 start, target, direction;
        Quat start_rot, target_rot;
    } m_move;
    struct t_trajectory_state {
        CObjRef trajectory;
        float last_time = 0.0f;
        float start = 0.0f;
        float end = 0.0f;
        float speed = 0.0f;
        float unused = 0.0f;
        float travelled = 0.0f;
        int orient = 0;
        int finished = 1;
    } m_traj;
};

// CBaseModel::CHMetaAnim ("res_manim"): an auto-load meta-animation graph of a base model. Load
// loads the file (GetFileName) on the owner's sequencer; Unload releases it. Made without owner by
// the core factory for RegAutoLoadRes.
class CBaseModel::CHMetaAnim : public CGameObject::CAutoLoadRes {
    CV_DECLARE_RTTI()

public:
    explicit CHMetaAnim(CGameObject* owner = nullptr) : CAutoLoadRes(owner) {}
    ~CHMetaAnim() override;
    // → 1 when a graph was loaded; 0 without a file name, a sequencer, or when it does not load.
    int Load() override;
    // Releases the graph when one is held → 1.
    int Unload() override;
    CMetaAnimSequencer::t_loaded_manim* GetHandle() const { return m_handle; }
    // The graph's node of the name, or null (also without a graph).
    CMAnimNode* FindNode(const char* name);

private:
    CMetaAnimSequencer* Sequencer() const;
    CMetaAnimSequencer::t_loaded_manim* m_handle = nullptr;
    CMetaAnimSequencer* m_loaded_on = nullptr;  // the sequencer that holds the handle
};
