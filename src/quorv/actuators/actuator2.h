// CActuator2: the common base of the actuator nodes, geometry nodes of the physics plug-in that
// act on the rigid bodies of the scene's simulation context (push, drag) or simulate soft things
// between them. Every kind has two ends, each optionally bound to a scene object (the end's
// "body") with an attach matrix and an attach point, stored relative to the body's matrix while
// the end has a body and in world space otherwise; five tuning members (m_prop_*, reflected,
// readable and writable, never serialised: they travel in the node's entity data); the script
// function "Activate"; the text block the kinds write into scene files; and the step callbacks
// through which a kind runs inside the simulation step.
//
// The script part is a member object (CActuatorScript) that knows its node: it holds the
// entity's script (GetScriptHolder) and the exported functions, and the node forwards its
// command calls to it.
//
// Lifecycle: made by a kind's scene factory (its constructor binds the kind's entity
// definition), read by Init, linked by OnLoaded (ResolveBodies: names to handles, then
// Rebuild(0)) once the scene holds every object, rebuilt by Rebuild any number of times (each
// rebuild releases what the previous one made; UpdateDerivedParams is Refresh: Rebuild(1)). A
// kind's destructor releases its joints, bodies and step callbacks before this base goes. Main
// thread only; the step callbacks run inside the simulation step on the main thread.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"
#include "quorv/sim/quorv_step_listener.h"
#include "scene/object/geometry_node.h"
#include "script/object/script_object.h"

#include <cstdint>

class CActuator;
class CActuator2;
class CIStream;
class COStream;
class CQuorvSimCtx;
class CRendDevice;

// The actuator's script part: the holder of the node's exports and of its entity's script.
class CActuatorScript : public CScriptObject {
public:
    explicit CActuatorScript(CActuator2* node);
    CActuator2* GetNode() const { return m_node; }
    // The node's name ("unknown" without one).
    const char* GetName() const override;

private:
    CActuator2* m_node;
};

class CActuator2 : public CGeometryNode {
    CV_DECLARE_RTTI()

public:
    // The record through which the simulation context calls an actuator in every sub-step: phase
    // 0 runs OnPreStep from the context's start-of-step list, phase 1 OnPostStep from its
    // after-step list. Owned by the actuator that made it (Create*/Destroy*StepCallback).
    class t_step_callback : public CBaseObject, public IQuorvStepListener {
    public:
        t_step_callback(CActuator2* owner, int phase, int last_sub_step_only)
            : m_owner(owner), m_phase(phase), m_last_sub_step_only(last_sub_step_only) {}
        // Nothing when phase_bits lacks kLastSubStep and the record runs on the last sub-step
        // only; else the owner's OnPreStep (phase 0) or OnPostStep (phase 1) → 0 in every case.
        int OnStep(float dt, int phase_bits) override;

        CActuator2* m_owner;
        int32_t m_phase;
        int32_t m_last_sub_step_only;
    };

    // Identity attach matrices, zero points, empty names, the five members at their defaults, the
    // member table attached once and "Activate" exported.
    explicit CActuator2(CScene* scene);
    ~CActuator2() override;

    // ---- scene-object operations ----
    // The geometry node's copy, then the ends (references, matrices, points, names) and the five
    // members → 1; 0 and nothing copied unless the other object is an actuator of the same class.
    int CopyFrom(CSceneObject* other) override;
    // The deletion of an end's object (CE_OBJECT_DESTROYED): the end keeps its attachment at the
    // object's last world matrix and point, held in the world from then on, and forgets the name
    // → 1; other events go the geometry node's way.
    int OnNotify(CCoreEvent* event) override;
    // The script part's command call; a path it does not know goes the scene object's way.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    // The block after the factory name: "{", an INTEGER version, the scene-object record, then
    // keyed entries up to "}" (ReadBlockEntry) → 1; 0 at a token of the wrong kind or a refused
    // scene-object record (what was read stays).
    int Init(CIStream* stream) override;
    // The base writes nothing → 1; every kind writes its block.
    int WriteRecord(COStream* stream) override;
    // The geometry node's load step, then ResolveBodies.
    int OnLoaded() override;
    // The translation of the world matrix -0.5 / +0.5 → 0.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // Refresh: Rebuild(1).
    void UpdateDerivedParams() override { Rebuild(1); }
    CScriptObject* GetScriptHolder() override { return &m_script; }
    // No hit here (the kinds answer editor picks).
    int RayPick(t_trace_query& query) override;
    // Actuators take no part in collision queries → 1 (go on).
    int CollideShape(t_collide_query& query) override;
    // No atoms → 1.
    int GetRenderAtoms(CRenderAtomRequest* request) override;

    // ---- the actuator's own operations ----
    // A push or shot on the node (world point, world direction, strength); nothing here.
    virtual void ApplyHit(const Vec3& point, const Vec3& direction, float strength);
    // An explosion around the node; nothing here.
    virtual void HitAt(const Vec3& centre, float radius, float magnitude, float attenuation);
    // Takes a first-generation actuator's job over → 1 here (nothing done).
    virtual int InitFromLegacy(CGeometryNode* legacy);
    // Releases what the previous build made and builds again (flag 1: a refresh) → 1, 0 when the
    // kind cannot build.
    virtual int Rebuild(int flag) = 0;
    // The script's "Activate" → the kind's answer.
    virtual int Activate() = 0;
    // The kind's editor drawing; every kind draws its own (the base asserts).
    virtual void DrawKindDebug(CRendDevice* device);
    // A wire box of half extent m_prop_drawsize / 2 in 0xff0000 around every editable point.
    virtual void DrawPoints(CRendDevice* device);
    // The editable point nearest along the ray origin → origin + vector among those whose centre
    // lies within m_prop_drawsize of the ray and not behind it → its ray parameter and index (the
    // first on equal parameters); 2e21 and -1 without one.
    virtual float PickPoint(const Vec3& origin, const Vec3& vector, int32_t* index);
    // The editable points; the base asserts.
    virtual int GetPointCount();
    virtual void GetPointTM(int index, Matrix44* out);
    virtual int SetPointTM(int index, const Matrix44& world);
    // The end a point moves with (-1 none); the base asserts.
    virtual int GetPointEnd(int index);
    // Called from the step callbacks; nothing here.
    virtual void OnPreStep(float dt);
    virtual void OnPostStep(float dt);
    // 1: the step callbacks run after the frame's last sub-step only; 0: on every sub-step.
    virtual int LastSubStepOnly() { return 1; }

    // ---- ends (index 0 or 1) ----
    // The end's scene object: the reference while it resolves, else the object of the end's name
    // (its handle then kept as the reference), else null (an end fixed in the world).
    CSceneObject* GetBody(int end);
    // The object's name (when it has one) and handle; a null object clears the reference and
    // keeps the name.
    void SetBody(int end, CSceneObject* object);
    // Stores the world matrix (point) relative to the end's body, as it is without a body → 1.
    int SetAttachTM(int end, const Matrix44& world);
    int GetAttachTM(int end, Matrix44* out);
    int SetAttachPoint(int end, const Vec3& world);
    int GetAttachPointWorld(int end, Vec3* out);
    // Wakes the physics object of every end whose body is an animated model → 1.
    int WakeBodies();
    // The end's name as read or set ("" without one).
    const char* GetBodyName(int end) const { return m_body_name[end].GetTextOrEmpty(); }
    // The matrix and point of the end as stored.
    const Matrix44& GetStoredAttachTM(int end) const { return m_attach_tm[end]; }
    const Vec3& GetStoredAttachPoint(int end) const { return m_attach_point[end]; }

    // The scene's simulation context when the class registry says it is the plug-in's; null
    // otherwise (every creation through it then fails).
    CQuorvSimCtx* GetSimCtx();
    // For every end with a name: the reference to the scene's object of that name, cleared when
    // there is none (an end without name keeps its reference); then Rebuild(0) → 1.
    int ResolveBodies();

    // ---- step callbacks ----
    // A new record of phase 1 (OnPostStep) listed in the context's after-step list, or null
    // without context. Destroy unlists and deletes it (null ignored).
    t_step_callback* CreatePostStepCallback();
    void DestroyPostStepCallback(t_step_callback* record);
    // The same with phase 0 (OnPreStep) and the start-of-step list.
    t_step_callback* CreatePreStepCallback();
    void DestroyPreStepCallback(t_step_callback* record);

    // ---- scene-file block ----
    // The block as a stand-alone text: the factory name line (none for a null name; the scene's
    // object writer prints it itself), then WriteBlockBody and "}" → 1, 0 when the scene-object
    // writer fails (nothing after the version line written then).
    int WriteBlock(COStream* stream, const char* factory_name);
    // "{", the version 1, the scene-object record and the keys 0-5, without the closing "}".
    int WriteBlockBody(COStream* stream);

    // ---- what the first generation's block shares ----
    // Reads `count` REAL tokens into the floats → 1, 0 at another token kind or a value that is
    // not finite.
    static int ReadReals(CIStream* stream, float* out, int count);
    // The entry of an end key at its key: 0, 1 sixteen REALs into tm[key]; 2, 3 three REALs into
    // points[key - 2]; 4, 5 a STRING into names[key - 4]; other keys carry nothing → 1, or 0 at a
    // value of the wrong kind.
    static int ReadEndEntry(CIStream* stream, int32_t key, Matrix44* tm, Vec3* points, CSharedStr* names);
    // Keys 0-5: both matrices, both points, the names of both bodies ("" for none).
    static int WriteEndEntries(COStream* stream, const Matrix44* tm, const Vec3* points, CSceneObject* const* bodies);
    // A script number: a float or an int; any other value counts 0.
    static float ScriptNumber(const CScriptValue& value);
    // The end's scene object: the reference while it resolves, else the scene's object of the
    // name (its handle then kept in ref), else null.
    static CSceneObject* EndBody(CScene* scene, CObjRef& ref, const CSharedStr& name);
    // The object's name (when it has one) and handle; a null object clears the reference.
    static void SetEndBody(CObjRef& ref, CSharedStr& name, CSceneObject* object);
    // For each end with a name: the reference to the scene's object of that name, cleared when
    // there is none.
    static void ResolveEndNames(CScene* scene, CObjRef* refs, const CSharedStr* names);
    // A world matrix or point in the frame of the end's body (unchanged without one), and back.
    static Matrix44 ToEndFrame(CSceneObject* body, const Matrix44& world);
    static Matrix44 FromEndFrame(CSceneObject* body, const Matrix44& stored);
    static Vec3 ToEndPoint(CSceneObject* body, const Vec3& world);
    static Vec3 FromEndPoint(CSceneObject* body, const Vec3& stored);
    // The physics object of each body that is an animated model woken.
    static void WakeEndModels(CSceneObject* body0, CSceneObject* body1);

    // The five tuning members (reflected, readable and writable, not serialised).
    float m_prop_correction = 0.1f;
    float m_prop_softmix = 0.0f;
    float m_prop_corrvel = 1.0f;
    float m_prop_corrforce = 1.0f;
    float m_prop_drawsize = 2.0f;

protected:
    // One entry of the block read at its key token (an INTEGER): 0, 1 sixteen REAL tokens into
    // the attach matrix; 2, 3 three REALs into the point; 4, 5 a STRING into the name; other keys
    // carry nothing → 1, or 0 at a value of the wrong kind. A kind with keys of its own reads them
    // first and hands the rest here.
    virtual int ReadBlockEntry(CIStream* stream, int32_t key);
    // Clears the node's hidden flag and stores the world matrix as its transform (the linked
    // transform update, which keeps the subdivision current); bounds that changed while the node
    // stayed where it was go to the subdivision too.
    void PlaceNode(const Matrix44& world);
    // The node (PlaceNode) and its mesh placed at the point with the identity rotation.
    void PlaceNodeAndMesh(CSceneObject& mesh, const Vec3& point);
    // The points of the rope kinds (index 0 or 1; another asserts with the kind's source): the
    // identity rotation at the world attach point; the setter moves the attach point to the
    // matrix's translation, then Rebuild(0) → its answer (0 for another index).
    void GetEndPointTM(int index, Matrix44* out, const char* source);
    int SetEndPointTM(int index, const Matrix44& world, const char* source);
    // A new node of the kind in the scene copied from the source (CopyFrom), or null (the new node
    // deleted) when the copy fails; the kinds' Clone.
    template <typename TKind>
    static CSceneObject* CloneKind(TKind* source, CScene* scene)
    {
        TKind* copy = NewSceneObject<TKind>(scene);
        if (copy && !copy->CopyFrom(source)) {
            delete copy;
            return nullptr;
        }
        return copy;
    }
    // The first-generation node as one (null for another node), and its ends taken over: both
    // references, attach matrices, attach points and names; with base also the five members.
    static CActuator* AsLegacy(CGeometryNode* node);
    void TakeLegacyEnds(CActuator& legacy, int base);
    // The assertion of a base operation a kind must override.
    static void RequireOverride(int line);
    // One editor primitive of two points and a size (3 a cylinder, 14 a cone) in the colour, drawn
    // solid under the identity.
    static void DrawEditorPrimitive(CRendDevice* device, int code, const Vec3& from, const Vec3& to, float size,
                                    uint32_t colour);

    CActuatorScript m_script;
    CObjRef m_body_ref[2];
    Matrix44 m_attach_tm[2];
    Vec3 m_attach_point[2];
    CSharedStr m_body_name[2];

private:
    // A record of the phase (0 start of step, 1 after the step) listed in the context's list of
    // that phase, or null without context; Destroy unlists it from its phase's list and deletes it.
    t_step_callback* CreateStepCallback(int phase);
    void DestroyStepCallback(t_step_callback* record);
    // The script function "Activate" → bool.
    static int ScriptActivate(CScriptObject* object, t_script_params* params, CScriptValue* result);
    // Resolves the end's reference, else null.
    CSceneObject* ResolvedBody(int end) const;
    // Observes the end's object (null: none) so that its deletion reaches OnNotify.
    void ObserveEnd(int end, CSceneObject* body);

    CSceneObject* m_observed[2] = {nullptr, nullptr};  // the ends' objects this actuator observes
};
