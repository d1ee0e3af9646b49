// CAgentFacialCtrl: an agent's face. It runs the facial node "facial" of the
// graph "FACIAL\facial_5.manim" on the model's animated object and turns the
// agent's wishes into that node's state: the sixteen muscle values,
// expressions (the node's user visemes by index), lip-sync sentences of the
// lip-sync manager, and the eyes' look-at target, which it hands to the node
// every update as the eye-to-target vector in the head's frame.
//
// It is also the scene animation's facial driver (IFacialDriver): the
// find_facial and create_facial hooks are filled with FindFacialOf and
// MakeFacialDriver when a core starts. A controller that did not load does
// nothing and answers false; GetFacialParam then answers 0. Main thread only.
#pragma once

#include "anim/meta_sequencer.h"
#include "cinematics/cinematics_imports.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"

class CAnimObject;
class CMAnimFacialCtx;
class CMAnimNodeFacial;
class CSceneObject;

class CAgentFacialCtrl : public CBaseObject, public IFacialDriver {
public:
    static constexpr const char* kGraph = "FACIAL\\facial_5.manim";
    static constexpr int kParams = 16;
    static constexpr int kNotLooked = -1;  // bone index not looked up yet
    static constexpr int kNoBone = -2;     // bone index looked up, not found
    static constexpr int32_t kInstanceValue = 100;
    static constexpr float kNoClock = -1e9f;  // the face's time before its first update

    explicit CAgentFacialCtrl(CSceneObject* scene_object);
    ~CAgentFacialCtrl() override;
    CAgentFacialCtrl(const CAgentFacialCtrl&) = delete;
    CAgentFacialCtrl& operator=(const CAgentFacialCtrl&) = delete;

    // Loads the graph, starts the node "facial" bound to this controller and sets the sixteen
    // parameters to the node's defaults → 1; 0 (unloaded) without an animated model with a
    // meta-animation sequencer, the graph or the node.
    int Load() override;
    void Unload();
    int IsLoaded() const { return m_facial_node != nullptr; }

    // The clock and the eyes (IFacialDriver); UpdateFace answers whether a node ran.
    void Update(float time) override { UpdateFace(time); }
    bool UpdateFace(float time);
    // The lip-sync manager's sentence of the name from the face's time with the weight; StartSentence
    // answers false without a node, a manager or such a sentence.
    void PlaySentence(const char* text, float weight) override { StartSentence(text, weight); }
    bool StartSentence(const char* name, float weight);
    // Blends to the node's user viseme of that index over the blend time → false when the node has
    // none of that index (or there is no node).
    bool SetExpression(int index, float blend);
    void SetFacialParam(int32_t index, float value) override;
    // The parameter's value; 0 without a node or outside 0..15.
    float GetFacialParam(int32_t index) override;
    // Bit 0 of the eye flags := enable; the object (none when null) and the point when given.
    void SetEyeTarget(int32_t enable, CSceneObject* object, const Vec3* point) override;
    // Drops the sequencer's cached matrices and poses the model again (an expression set with blend 0
    // shows at once) → 1.
    int ResetFacial();
    // The skeleton index of the first bone whose name begins with the text; kNoBone when none, the
    // text is empty or nothing is loaded.
    int FindBoneByPrefix(const char* text);

    CMAnimFacialCtx* GetFacialCtx();
    // The running facial node, or null when nothing is loaded.
    const CMAnimNodeFacial* GetFacialNode() const { return m_facial_node; }
    int GetEyeBone(int right) const { return right ? m_eye_r : m_eye_l; }
    int GetHeadBone() const { return m_head; }
    float GetFacialTime() const { return m_facial_time; }

private:
    CSceneObject* m_scene_obj;
    CAnimObject* m_anim_obj = nullptr;
    CMetaAnimSequencer* m_sequencer = nullptr;
    CMetaAnimSequencer::t_loaded_manim* m_facial_graph = nullptr;
    CMAnimNodeFacial* m_facial_node = nullptr;
    CMetaAnimSequencer::t_instance_handle m_facial_inst = nullptr;
    float m_facial_time = kNoClock;
    int m_eye_l = kNotLooked, m_eye_r = kNotLooked, m_head = kNotLooked;
    uint32_t m_eye_flags = 0;
    CObjRef m_eye_object;
    Vec3 m_eye_point;
};

// The facial controller the scene object already has: its agent's, else the one bound to the first
// running facial node of its animated object; null when neither exists.
IFacialDriver* FindFacialOf(CSceneObject* object);
// A new, unloaded controller on the scene object (the create_facial hook).
IFacialDriver* MakeFacialDriver(CSceneObject* object);
