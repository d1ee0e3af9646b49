// Bone access for game code: CBoneInterface reads one named bone of an
// animated object (and is the scene's binding of a child linked to that
// bone); CBoneControllerImpl installs itself on one bone of the object's
// sequencer and lets a derived class rewrite that bone's local matrix at
// every evaluation; CBoneWeightTable turns a named skeleton weight map into
// one weight per bone of a sequencer (the motion mixer's per-channel arrays).
//
// Lifecycle: a CBoneInterface borrows its object, which must outlive it; an
// interface whose Bind failed is deleted by its caller. A CBoneControllerImpl
// holds its object through a weak handle and resolves it before every
// operation: once the object is gone every operation answers as for a
// missing object (GetBone the identity). Attach / Detach (destruction
// detaches). Main thread only.
#pragma once

#include "anim/anim_bone.h"
#include "anim/skl_weight_mgr.h"
#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "scene/object/node_binding.h"

#include <cstdint>
#include <vector>

class CAnimObject;
class CAnimSequencer;

class CBoneInterface : public CBaseObject, public INodeBinding {
    CV_DECLARE_RTTI()

public:
    // The object is borrowed and outlives the interface.
    explicit CBoneInterface(CAnimObject* object) : m_object(object) {}

    // Binds the bone of that name (exact case) → 1; 0 when the skeleton has none (still unbound).
    virtual int Bind(const char* bone_name);
    // The bound bone's name; null while unbound.
    virtual const char* GetBoneName();
    // The pose brought up to date; out := object matrix × bone model matrix → 1; 0 while unbound.
    virtual int GetBoneMatrix(const Matrix44& object_tm, Matrix44* out);
    // The translation of that product → 1; 0 while unbound.
    virtual int GetBonePosition(const Matrix44& object_tm, Vec3* out);
    // The pose brought up to date; the bound bone record (null while unbound).
    virtual t_anim_bone* GetBone();

    // ---- INodeBinding ----
    // The bound bone's name ("" while unbound).
    const char* GetName() override;
    // The bound bone's model matrix after the pose was brought up to date (the identity while unbound).
    const Matrix44& GetMatrix() override;

private:
    CAnimSequencer* Sequencer() const;

    CAnimObject* m_object;
    t_anim_bone* m_bone = nullptr;
};

class CBoneControllerImpl : public CBaseObject, public CAnimBoneController {
    CV_DECLARE_RTTI()

public:
    // The object may be null (every operation then answers as for a missing object).
    explicit CBoneControllerImpl(CAnimObject* object);
    // Detaches.
    ~CBoneControllerImpl() override;

    // Two slots no caller relies on: → 1.
    virtual int Reserved1(int) { return 1; }
    virtual int Reserved2(int) { return 1; }
    // Installs this controller on the bone → the sequencer's answer (0 when the bone already has a
    // controller); 0 when the object is gone or the bone is absent.
    virtual int Attach(const char* bone_name);
    // Stores the bone, writes its current controller to *old_controller and installs the new one on
    // the bone directly (the sequencer's controller count unchanged) → 1; 0 when the object is gone
    // or the bone is absent.
    virtual int SwapController(const char* bone_name, CAnimBoneController* controller,
                               CAnimBoneController** old_controller);
    // Removes this controller from its bone → 1; 0 when not attached or the object is gone.
    virtual int Detach();
    // Called by the sequencer for the bone after its local matrix was built, with the sequencer's
    // time; derived controllers rewrite the bone here → the base answers 0.
    virtual int OnBoneUpdate(float time);
    // A slot no caller relies on: → 0.
    virtual int Reserved3() { return 0; }
    // Bone matrix := bone matrix × translation / MatrixFromEuler(a, b, c) / diagonal scale (the affine
    // product), while the object lives.
    virtual void Translate(float x, float y, float z);
    virtual void Rotate(float a, float b, float c);
    virtual void Scale(float x, float y, float z);
    // The bone's matrix while the object lives and a bone is attached, else a static identity.
    virtual const Matrix44& GetBone();
    // The pose brought up to date; out := object matrix × bone matrix → 1; 0 when the object is gone
    // or no bone is attached.
    virtual int GetBoneMatrix(const Matrix44& object_tm, Matrix44* out);
    // GetBone after the pose was brought up to date.
    virtual const Matrix44& GetBoneUpdated();
    // Marks the sequencer's caches invalid so that the next query evaluates again.
    virtual void InvalidatePose();

    // ---- CAnimBoneController ----
    void OnFrame(CAnimSequencer* sequencer, t_anim_bone* bone, float time) override;

    // The controlled bone, null while detached.
    t_anim_bone* GetControlledBone() const { return m_bone; }

protected:
    // The object's sequencer, or null when the object is gone.
    CAnimSequencer* Sequencer() const;
    // bone matrix := bone matrix × m.
    void MultiplyBone(const Matrix44& m);

    CObjRef m_object;
    t_anim_bone* m_bone = nullptr;
};

class CBoneWeightTable : public CBaseObject {
public:
    // One weight per bone of the sequencer (its bone order), 0 unless the map names the bone → 1.
    virtual int Build(CAnimSequencer* sequencer, const CSklWeightMgr::t_weight_map* map);
    // The map's name, null without a map.
    virtual const char* GetName();

    const float* GetWeights() const { return m_weights.data(); }
    int32_t GetCount() const { return int32_t(m_weights.size()); }

private:
    std::vector<float> m_weights;
    const CSklWeightMgr::t_weight_map* m_map = nullptr;  // owned by the weight-map manager
};
