// What scene animation and cinematics need of the subsystems after them:
// interfaces that they fill in. Most controllers reach their targets through
// configuration paths and the scene-object interface of the scene graph, both
// built before this library. The character controllers drive characters
// through two objects of the game objects (subsystem 19), declared here:
//
//   ICharacterWalker  the lightweight walking agent a character controller binds to its target
//                     while it drives it (the game objects' walker)
//   IFacialDriver     an agent's facial controller, the owner of its facial graph
//   t_scene_anim_hooks how this library gets them, and the HUD's subtitles and the weapons'
//                     muzzle flash: the later subsystems set the table at start-up
//                     (SetSceneAnimHooks); a null hook is the controllers' own failure path
//                     (the character controller stays idle, the facial controller has no facial
//                     controller, no subtitle is shown, no muzzle flash is spawned)
//
//   IPropertyList     the editor's property list (subsystem 22) that the sequence edit view
//                     fills with one key property value per track; t_key_property_desc says
//                     which of the nine kinds of value to make, CAnimKeyBinding
//                     (editview/anim_key_binding.h) is the value's accessor
//
// Ownership: a walker or facial driver that a create_ hook made belongs to the
// controller that asked and is deleted through its virtual destructor; one that
// find_facial answers belongs to its target and is never deleted here. Scene
// objects handed to these interfaces (look-at and aim targets, the target
// itself) are valid for the call only: an implementation that keeps one keeps
// its handle. Main thread only.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CAnimKeyBinding;
class CBaseObject;
class CMAnimBipedCtx;
class CSceneObject;
struct Matrix44;

// The walker a character controller feeds every update.
class ICharacterWalker {
public:
    virtual ~ICharacterWalker() = default;
    // Loads the walking graph into the target's model and links its "biped" node → 1; 0 on failure
    // (the controller then deletes the walker).
    virtual int Init() = 0;
    // Restarts the walking graph (the reset at sequence time 0).
    virtual void RestartBiped() = 0;
    // The per-frame placement and pose update at the time with the path's matrix (flag is 1).
    virtual void Update(float time, int flag, const Matrix44& matrix) = 0;
    // Distance to the next stop into the biped context's m_stop_dist: -1e9 clears it and resets the
    // stop planner; with a previous distance, a value more than 0.5 beyond it restarts a running
    // stop plan, a negative one becomes 0, values are capped at 1e9; without one it is stored as is.
    virtual void SetRemainingDistance(float distance) = 0;
    // The walker's stored copy of the turn angle (radians); the biped context's m_pose_yaw is
    // written by the caller through GetBipedCtx.
    virtual void SetTurnAngleOverride(float angle) = 0;
    // The path's velocity and acceleration (world units per second, per second squared).
    virtual void SetMoveVelocity(const Vec3& velocity) = 0;
    virtual void SetMoveVelocity2(const Vec3& acceleration) = 0;
    // The crouch value (also clears the walker's crouch state bit).
    virtual void SetCrouch(float crouch) = 0;
    // The walk/run blend into both of the walker's walk/run values.
    virtual void SetWalkRun(float value) = 0;
    // The weapon style 0-5; a change re-applies the current idle animation.
    virtual void SetWeaponKind(int32_t style) = 0;
    // The graph time into the biped context's m_time_in.
    virtual void SetBipedClock(float time) = 0;
    // A manoeuvre (kind 1-4) into the biped context's m_dodge_request, only while none is pending
    // and m_dodge_state is 16 (locomotion); otherwise dropped.
    virtual void RequestBipedAction(int32_t kind) = 0;
    // Action n: when the biped's duration of n is not negative, m_action_request = n,
    // m_action_start = the walker's time, m_action_end = start + duration; else nothing.
    virtual void OpenActionWindow(int32_t action) = 0;
    // Starts the idle animation of that name → its handle; -1 when it does not exist.
    virtual int32_t PlayActionSpec(const char* name) = 0;
    // Stops the idle animation of the handle (-1: nothing).
    virtual void ReleaseAction(int32_t handle) = 0;
    // (-1, 0): clears the idle animation selection.
    virtual void SelectIdle(int32_t index, int32_t flag) = 0;
    // The look-at (enable, object or null, offset from its origin, blend time, three weights);
    // enabling an enabled look-at blends from the old target over the blend time.
    virtual void BlendLookAt(int32_t enable, CSceneObject* object, const Vec3& offset, float blend_time,
                             const float weights[3]) = 0;
    // The aim (enable, object or null, point relative to the object, duration of the change).
    virtual void ChangeAimAt(int32_t enable, CSceneObject* object, const Vec3& point, float time) = 0;
    // The biped context of the walking graph, or null before Init succeeded.
    virtual CMAnimBipedCtx* GetBipedCtx() = 0;
};

// An agent's facial controller as the facial controllers use it.
class IFacialDriver {
public:
    virtual ~IFacialDriver() = default;
    // Loads the facial graph into the target's model → 1; 0 on failure.
    virtual int Load() = 0;
    // Advances the face to the time (the owner calls it every update).
    virtual void Update(float time) = 0;
    // Starts the lip-sync data held for the text with the weight, at the face's current time.
    virtual void PlaySentence(const char* text, float weight) = 0;
    // Facial channel 0-15: sets or reads its value (other channels: nothing, 0).
    virtual void SetFacialParam(int32_t channel, float value) = 0;
    virtual float GetFacialParam(int32_t channel) = 0;
    // The eyes' look-at (enable, object or null, offset or null; null keeps the offset).
    virtual void SetEyeTarget(int32_t enable, CSceneObject* object, const Vec3* offset) = 0;
};

// The hooks by which the controllers get walkers and facial drivers (null: none).
struct t_scene_anim_hooks {
    // A new walker for the game (the core's current game) bound to the target, not initialised.
    ICharacterWalker* (*create_walker)(CBaseObject* game, CSceneObject* target) = nullptr;
    // The facial controller the target already has (its agent's, or the one bound to a facial node
    // of its model), or null; it stays the target's.
    IFacialDriver* (*find_facial)(CSceneObject* target) = nullptr;
    // A new facial controller bound to the target, not loaded.
    IFacialDriver* (*create_facial)(CSceneObject* target) = nullptr;
    // Appends the text (a voice line's identifier) to the subtitle lines of the game's HUD; nothing
    // when the game has no HUD. Filled with the HUD; null: no HUD.
    void (*add_subtitle)(CBaseObject* game, const char* text) = nullptr;
    // Spawns the game's muzzle-flash effect at the position, pointing along the direction; owner
    // may be null. Filled with the game utilities; null: no effect.
    void (*weapon_muzzle_effect)(CBaseObject* game, const Vec3& position, const Vec3& direction,
                                 CBaseObject* owner) = nullptr;
};

// Sets the table (copied); an empty table removes every hook.
void SetSceneAnimHooks(const t_scene_anim_hooks& hooks);
// The table set last (every hook null before the first set).
const t_scene_anim_hooks& GetSceneAnimHooks();

// ---- Editor property values (filled by the editor's property list) ----

// The nine kinds of key property value, one per widget kind of a track's UI widget text.
enum class EKeyPropertyKind : int32_t {
    Float,         // "ui_spin_float": a float value in [float_min, float_max]
    Int,           // "ui_spin_int": an int value in [int_min, int_max]
    Color,         // "ui_color": a 32-bit colour as int
    String,        // "ui_editbox": a text
    StringPicker,  // "ui_editbox_picker": a text with a picker; text = the picker argument
    CustomStrSet,  // "ui_str_combo": a text of an enumerated set; text = the set name (the
                   // enumerator's source text), data = the data text (empty)
    Bool,          // "ui_checkbox": a bool value
    Enum,          // "ui_enum": one of choices (name, value); default_value
    StrSet,        // "ui_strset": one of items; text = the default text
};

// What the edit view asks the list to make for one track.
struct t_key_property_desc {
    EKeyPropertyKind kind = EKeyPropertyKind::String;
    float float_min = 0.0f;
    float float_max = 0.0f;
    int32_t int_min = 0;
    int32_t int_max = 0;
    std::string text;
    std::string data;
    std::vector<std::pair<std::string, int32_t>> choices;
    int32_t default_value = 0;
    std::vector<std::string> items;
};

// One value the list made; the edit view only hands it back to the list and keeps it in its
// binding. The editor's bound property value classes implement it.
class IKeyPropertyValue {
public:
    virtual ~IKeyPropertyValue() = default;
};

// The editor's property list as the sequence edit view fills it. The list owns the values it
// adds, each value owns its binding. The value's GetValue / SetValue go through the binding
// (CAnimKeyBinding::ReadValue / WriteValue: item 0 of an n-tuple at the binding's key time), and
// its change notifications through CAnimKeyBinding::NotifyChanging / NotifyChanged, which call the
// list's OnValueChanging / OnValueChanged with the value.
class IPropertyList {
public:
    virtual ~IPropertyList() = default;
    // 1. Removes and deletes every value and section.
    virtual void Clear() = 0;
    // 2. Opens a section of that name; values added afterwards belong to it.
    virtual void OpenSection(const char* name) = 0;
    // 3. Makes a value of the description's kind bound to the binding, with its name (the track's),
    // section text (the group's name) and description (the controller's UI description), and
    // appends it to the open section → the value, owned by the list; null when the list makes no
    // value of that kind (the binding is deleted then).
    virtual IKeyPropertyValue* AddValue(const t_key_property_desc& desc, std::unique_ptr<CAnimKeyBinding> binding,
                                        const char* name, const char* section, const char* description) = 0;
    // 4, 5. The value is about to change / has changed (passed on by its binding).
    virtual void OnValueChanging(IKeyPropertyValue* value) = 0;
    virtual void OnValueChanged(IKeyPropertyValue* value) = 0;
};
