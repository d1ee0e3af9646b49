// CAnimatableCineActor ("animctrl_cine_actor", entity class
// "anim_ctrl_cineactor"): plays a cinematics actor's graph on an animated
// model, its target. `cinematics_id` names the actor (a string track may
// change it during playback: the old graph is stopped and unloaded, the new
// one loaded and started). While its sequence is active or playing, the
// model's meta-animation sequencer runs the graph's node "actor_cinematics"
// driven by the named value "cinematics_time" = (t + time_offset - start) /
// duration, start being the first key of the "Cinematics" track; the root
// matrix is the inverse of the model's local matrix taken at the start,
// its translation moved by `pos_offs*`. The controller listens for the
// destroy notification of the actor and of the model. When the model's animated
// object is replaced, the graph is loaded anew into its new sequencer. Main thread only.
#pragma once

#include "anim/meta_sequencer.h"
#include "cinematics/controllers/animatable_targeted.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"

#include <string>

class CAnimModel;
class CCinematicsActor;
class CCoreEvent;

class CAnimatableCineActor : public CAnimatableTargeted {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_cine_actor";
    static constexpr const char* kEntityClass = "anim_ctrl_cineactor";
    static constexpr const char* kStartTrack = "Cinematics";
    static constexpr const char* kCinematicsNode = "actor_cinematics";
    static constexpr const char* kTimeValue = "cinematics_time";

    // Binds the entity class and builds the tracks.
    explicit CAnimatableCineActor(CScene* scene);
    // Stops a running instance (no re-mapping), unloads the graph, stops listening.
    ~CAnimatableCineActor() override;

    CSceneObject* Clone(CScene* scene, int /*flag*/ = 0) override { return CloneController(this, scene); }
    // The base copy only (the model binding is not copied); 0 for another class.
    int CopyFrom(CSceneObject* other) override;
    // An animated model (or derived) only.
    int IsTargetCompatible(CSceneObject* object) override;
    // Keeps the model's handle and listens for its destruction (the old model's is dropped) → 1.
    // A different model takes the cinematics over: the old one's instance stops and its sequencer
    // lets the root matrix and the graph go; the graph is loaded into the new one's.
    int SetTarget(CSceneObject* object) override;
    // The targeted lookup of the model name, then listens for the model found.
    void PostSceneLoad() override;
    // The base update; binds `cinematics_id`; while the instance runs, the new normalised time goes
    // to the sequencer with the root translation → 1.
    int UpdateAtTime(float time) override;
    // Base, last time forgotten, the instance started (when the model resolves) → 1.
    int OnActivate() override;
    int OnPlay() override;
    // Base (deactivate only), then the instance stopped and the model mapped again → 1.
    int OnDeactivate() override;
    int OnStop() override;
    // The destroyed actor: stopped with re-mapping; the destroyed model: stopped without; either
    // unloads the graph → 1. Any other event: the base's answer.
    int OnNotify(CCoreEvent* event) override;

    CCinematicsActor* GetActor() const;
    CMetaAnimSequencer::t_loaded_manim* GetLoadedGraph() const { return m_graph; }
    int IsPlaying() const { return m_instance != nullptr; }
    // The normalised time applied last (-1 for none).
    float GetLastTime() const { return m_last_time; }

    // Reflected members.
    CSharedStr cinematics_id;
    float time_offset = 0.0f;
    float pos_offsx = 0.0f;
    float pos_offsy = 0.0f;
    float pos_offsz = 0.0f;
    float body_scale = 1.0f;
    float rot_offsx = 0.0f;
    float rot_offsy = 0.0f;
    float rot_offsz = 0.0f;

private:
    CAnimModel* Model();
    CMetaAnimSequencer* Sequencer();
    // Keeps the actor bound while its name is `cinematics_id`; otherwise lets the old one go and
    // binds (and loads) the one of that name.
    void BindActor();
    void LoadGraph();
    // When the graph (and the instance) this controller holds are not those of the model's
    // sequencer (its animated object was replaced, they went with the old one): forgets them
    // without touching either sequencer → true.
    bool DropGraphOfOldSequencer();
    void StartInstance();
    // Stops the running instance (re-mapping the model when asked).
    void Deactivate(bool remap);
    void UnloadGraph();
    // Clears the sun mark and its light-cache handle of the model, and sets or clears the playing bit.
    void MarkModel(CAnimModel* model, bool playing);
    void Listen(CSceneObject* subject, bool on);

    CObjRef m_actor;
    CMetaAnimSequencer::t_loaded_manim* m_graph = nullptr;
    std::string m_graph_path;  // the identifier m_graph was loaded under
    CMetaAnimSequencer::t_instance_handle m_instance = nullptr;
    float m_duration = 0.0f;
    float m_last_time = -1.0f;
    Vec3 m_placement;
    Matrix44 m_root;
    int m_start_track = -1;
};
