// What the game frame needs of other subsystems that do not offer it yet:
// small interfaces that they fill in. Tests fill them in themselves.
//
// The imports and who fills them in:
//   IGFX2DPrint      the render device's 2-D layer (CGFX2D), through
//                    CGFX2DPrinter (console/gfx2d_printer.h); the line editor
//                    draws through it
//   IGamePlayGame    the game-play game (CCustomGame) of the game-rules
//                    subsystem, which installs its factory with
//                    SetGamePlayGameFactory at start-up; the process start-up
//                    (startup/corvane_main.h) constructs and runs it, and
//                    under the test switches hands it an IGamePlayRunWatch
//   IStartupHardware (startup/startup_hardware.h) the DirectX version, the
//                    adapter ids and the format probes of the render device's
//                    adapter identification; until that exists CStartupHardware
//                    asks the Direct3D layer itself
//
//   CGameSceneIface  the scene graph's scene (CScene), made by the core's
//                    "scene" constructor and reached with QueryCoreIface
//   CGameSceneObjectIface  the scene graph's scene objects
//   CGameSimObjectIface    the game objects (CGameObject), made by the
//                    CGameObjectFactory objects that their classes register
//                    through AddGamesLink; each registers this part in
//                    g_game_object_family for its whole life
//   CGameProgressKeeper    the game-play game's progress keeper
//   CGameAgentIface  the game objects' agents (CAgent, CAgentControlled), answered by
//                    CGameSimObjectIface::GetAgent; the cameras ask them for height,
//                    reference points and time, and steer a controllable agent's aim;
//                    scene animation's character controller switches its own control
//                    off and on (SetMotionEnabled)
//   CPhysSimCtx      (physics/iface/phys_ctx.h, header only) the physics simulation
//                    context of a scene, answered by CGameSceneIface::GetPhysSimCtx
//   ISceneSequenceMgr  the scene's animation-sequence manager and its active camera
//                    (cinematics), answered by CGameSceneIface::GetSequenceMgr; null
//                    without cinematics
//   ICameraDesc      the scene graph's camera-info objects (CCameraInfo, object kind 6):
//                    position, target, roll and view angles, which the camera scripts,
//                    the camera manager and the client game's sequence camera read
//   CSceneSoundIface the scene graph's sound objects (CSound), listed by
//                    CGameSceneIface::ListSoundObjects; the AI soundscape hears them
//   CSoundObstructionIface  the scene's sound-obstruction object (CSoundscape,
//                    the scene object named "soundscape")
//   CAIListenerIface the NPC behaviour's hearing listeners (CAIListener), which their
//                    owners register with the scene's AI soundscape
//                    (CGameSceneIface::GetAISoundscape)
//   CGameSimObjectIface::QuerySphere and GetDebugText  the game objects' sphere
//                    query and status text, which the status logger shows
//   CGamePlayIface   the game-play game as the UI manager asks it (click notice,
//                    game-play test, CPlayerProfileIface: the save slots) and
//                    as a test run reports it (game-play test, player's name);
//                    answered by the current game, none until the game rules
//
// The input system, the action map and the line editor ask nothing of the
// game base: device events are stamped with the foundation timer, and the
// action map and the line editor are handed their times by the caller (the
// client game passes its real time).
#pragma once

#include "core/core_imports.h"
#include "foundation/math/vec3.h"
#include "foundation/object/obj_ref.h"
#include "foundation/rtti/factory_object.h"
#include "sound/system/sound_system.h"

#include <cstdint>
#include <string>
#include <vector>

class CAISoundscape;
class CBaseObject;
class CClientGame;
class CEngineCore;
class CGameBase;
class CGameAgentIface;
class CGameSimObjectIface;
class ICameraDesc;
class ISceneSequenceMgr;
class CIStream;
class CPhysSimCtx;
class CSceneSoundIface;
class COStream;
struct t_input_action;
class CObjList;
class CScriptObject;
struct t_sim_node;

// The text operations of the 2-D layer, in its virtual screen of 1024 by 768 units.
class IGFX2DPrint {
public:
    virtual ~IGFX2DPrint() = default;
    // Formats the text and draws it twice with the default font: in the shadow colour at
    // (x + 0.1 glyph width, y + 0.1 glyph height), then in the colour at (x, y). Colours are ARGB.
    virtual void PrintWithShadow(uint32_t colour, uint32_t shadow, float x, float y, float glyph_width,
                                 float glyph_height, const char* format, ...)
        __attribute__((format(printf, 8, 9))) = 0;
    // The width of the text with the default font at that glyph size; 0 for a null or empty text.
    virtual float TextWidth(float size, const char* text) = 0;
};

// ---- test runs (the start-up's test switches) ----
// What a test run watches of the game-play game's frame loop.
class IGamePlayRunWatch {
public:
    virtual ~IGamePlayRunWatch() = default;
    // The main loop begins: called before the game's own begin-of-loop work.
    virtual void OnMainLoopBegin(CClientGame* game) = 0;
    // A frame of the loop has ended (its deferred calls run).
    virtual void OnFrameEnd(CClientGame* game) = 0;
};

// The game-play game as the process start-up runs it.
class IGamePlayGame {
public:
    // Deleted by the start-up after its run.
    virtual ~IGamePlayGame() = default;
    // The object the core's game stack holds while the game runs.
    virtual CBaseObject* GetGameObject() = 0;
    // Runs the frame loop until the game quits → its result.
    virtual int Execute() = 0;
    // The watch of a test run (null: none, as without the test switches); not owned.
    virtual void SetRunWatch(IGamePlayRunWatch* watch) = 0;
};

// Constructs the game-play game on the core (its constructor registers the game-object factories);
// null is a broken expectation.
using PGamePlayGameFactory = IGamePlayGame* (*)(CEngineCore* core);
// Installs the factory (null: none; the start-up then ends after its checks).
void SetGamePlayGameFactory(PGamePlayGameFactory factory);

// ---- the editor link ----

// The game frame's editor link: lights and light-environment samples answer editor segment picks
// only while pick_enabled and pick_lights are on, navigation nodes while pick_enabled and
// pick_navig_nodes are. All are off at start; the editor sets them.
struct t_editor_link {
    bool pick_enabled = false;
    bool pick_lights = false;
    bool pick_navig_nodes = false;
};
extern t_editor_link g_EditorLink;

// ---- game objects, scenes and their records ----

// The handle family of every game object's CGameSimObjectIface part (static, never destroyed).
extern CObjRefFamily g_game_object_family;

// Game-event kinds the game base sends.
enum EGameEventKind : int32_t {
    GE_OBJECT_REMOVED = 10,   // payload word 0: the removed CGameSimObjectIface* (pointer-wide)
    GE_ACTION_BEGIN = 11,     // payload word 0: the action code (the first field of t_input_action)
    GE_ACTION_END = 12,
    GE_INPUT_EVENT = 13,      // payload: a copy of the 40-byte t_input_event
    GE_PAUSED = 15,
    GE_RESUMED = 16,
    GE_CODE = 26,             // payload word 0: a code
};

// The one record of game and object events: time, kind, the kind's data and the sender as its
// handle in g_game_object_family (slot -1, serial 0 for none). 112 bytes.
struct CGameObjectEvent {
    float time = 0.0f;
    int32_t type = 0;
    alignas(8) uint8_t payload[96] = {};
    int32_t sender_slot = -1;
    uint32_t sender_serial = 0;
};
static_assert(sizeof(CGameObjectEvent) == 112, "the game-event record is 112 bytes");

// The game's bits of the scene object's runtime flag word (the scene names every bit of that word
// with its owner, scene_object.h).
enum EGameSceneObjectFlags : uint32_t {
    SOF_CLONE_CLEARED = 0x100,   // cleared on clones
    SOF_RUNTIME = 0x2000,        // set on every object created at run time
    SOF_FROZEN = 0x100000,       // set on frozen objects
};

// A scene object as the game uses it ("CGameSceneObjectIface"). Its name and game object come
// through CBaseObject (GetSceneObjectName, GetBoundGameObject), its handle through
// GetSceneObjectRef.
class CGameSceneObjectIface : public CSceneObjectIface {
public:
    static constexpr const char* kIfaceName = "CGameSceneObjectIface";
    // The runtime flag word (EGameSceneObjectFlags are the game's bits of it).
    virtual uint32_t GetFlags() = 0;
    virtual void SetFlags(uint32_t flags) = 0;
    // 1 for a static object (never deleted at run time).
    virtual int IsStatic() = 0;
    // Takes the name (the scene's store checks and makes names unique).
    virtual void SetName(const char* name) = 0;
    // The second name (FreezeObjects mode 1), or null.
    virtual const char* GetSecondName() = 0;
    virtual void SetPosition(const Vec3& position) = 0;
    // Initialises a new object once it is named, stored and placed → 1.
    virtual int Init() = 0;
    // Attaches the named script to the object → 1, 0 when it does not load.
    virtual int AttachScript(const char* name) = 0;
    // The game object bound to the scene object, or null; binding replaces it (null unbinds).
    virtual CGameSimObjectIface* GetGameObject() = 0;
    virtual void BindGameObject(CGameSimObjectIface* game_object) = 0;
    // 1 for a geometry node, which a clone switches on.
    virtual int IsGeometryNode() = 0;
    virtual void SwitchOn(int on) = 0;
    // 1 for an animated model (geometry kind 1), whose sequencer takes the animation time.
    virtual int IsAnimatedModel() = 0;
    virtual void SetAnimationTime(float time) = 0;
    // Releases the object's parent and reference links before it is deleted.
    virtual void ReleaseLinks() = 0;
    // An animated model's node of that name: its world matrix → 1; 0 (output untouched) for other
    // objects or without such a node.
    virtual int GetNodeWorldMatrix(const char* /*node*/, Matrix44* /*out*/) { return 0; }
    // (client services) The object category (-1 a plain object, 0 a geometry node, 6 a camera
    // object); a camera object's eye, target and roll → 1, 0 (outputs untouched) for other objects.
    virtual int32_t GetObjectType() { return 0; }
    virtual int GetCameraView(Vec3* /*eye*/, Vec3* /*target*/, float* /*roll*/) { return 0; }
    // (client services) Re-links the object into the scene's subdivision.
    virtual void Relink() {}
};

// The camera of a scene animation sequence as the client game reads it (cinematics).
// A scene's animation-sequence manager (cinematics), answered by CGameSceneIface::GetSequenceMgr.
class ISceneSequenceMgr {
public:
    static constexpr const char* kIfaceName = "ISceneSequenceMgr";
    virtual ~ISceneSequenceMgr() = default;
    // Hands a pressed action to every running sequence.
    virtual void PassInputAction(const t_input_action* record) = 0;
    // The camera of the active sequence, or null.
    virtual ICameraDesc* GetActiveCamera() = 0;
    // Advances every playing sequence to the game time; the client calls it after each frame in
    // which the physics step ran. Nothing by default.
    virtual void Update(float /*time*/) {}
};

// A scene as the game uses it ("CGameSceneIface"): scene file and simulation state, the object
// store, the simulation link, clones.
class CGameSceneIface : public CSceneIface {
public:
    static constexpr const char* kIfaceName = "CGameSceneIface";
    // Reads and writes the scene's simulation state → 1 on success (readers log their errors).
    virtual int InitSimulationState(CIStream* stream) = 0;
    virtual int WriteSimulationState(COStream* stream) = 0;
    // The name made unique by the store (the name itself when free; a name ending in a number:
    // the stem with the number raised by 1, 2, ...; else the name followed by 0, 1, 2, ...) and
    // passing the name check → 1; 0 when no such name can be granted.
    virtual int MakeUniqueName(const char* name, std::string* unique) = 0;
    // Stores the (named) object → 1; removing leaves it alive.
    virtual int AddObject(CBaseObject* object) = 0;
    virtual int RemoveObject(CBaseObject* object) = 0;
    // Appends every stored object in store order.
    virtual void ListObjects(std::vector<CBaseObject*>& objects) = 0;
    // Takes the object out of the subdivision and the store and deletes it.
    virtual void DeleteObject(CBaseObject* object) = 0;
    // A clone of the object made for this scene (not yet named nor stored), or null.
    virtual CBaseObject* CloneObject(CBaseObject* object) = 0;
    // The simulation link: BeginSimulation with the game that simulates the scene (a second game
    // is refused → 0), null when the simulation ends; GetSimGame answers the game or null.
    virtual int BeginSimulation(CGameBase* game) = 0;
    virtual CGameBase* GetSimGame() = 0;
    // The scene's physics simulation context, or null for a scene without physics.
    virtual CPhysSimCtx* GetPhysSimCtx() { return nullptr; }
    // (client update) The scene's animation-sequence manager, or null without cinematics.
    virtual ISceneSequenceMgr* GetSequenceMgr() { return nullptr; }
    // (client simulation) Runs the scene's script event ("OnCreate", "OnBegin" with an integer
    // argument, "OnEnd"); argument null: none.
    virtual void RunSceneScriptEvent(const char* /*name*/, const int32_t* /*argument*/) {}
    // (client update) Updates the scene's physics-driven objects after a physics step.
    virtual void UpdatePhysicsObjects(float /*time*/, float /*step*/) {}
    // (client update) The sound listener's place: the visitor context takes the camera's position
    // and direction.
    virtual void SetListener(const Vec3& /*position*/, const Vec3& /*direction*/) {}
    // (client update) The scene's sound manager: pushes its sounds' changed parameters and runs its
    // cues at most every 0.1 s of game time; nothing by default.
    virtual void UpdateSoundManager(float /*time*/, float /*step*/) {}
    // The scene's AI soundscape (made with the scene), or null.
    virtual CAISoundscape* GetAISoundscape() { return nullptr; }
    // Draws the scene's AI sector subdivision on the device (its debug view); nothing by default.
    virtual void DrawAISubdiv(CRendDevice* /*device*/) {}
    // Appends the scene's sound objects.
    virtual void ListSoundObjects(std::vector<CSceneSoundIface*>& /*sounds*/) {}
    // Device and rendering part of the client game: the visitor context's last-damage time (game
    // seconds) and health (0-100) → 1; 0 for a scene without a visitor context.
    virtual int GetVisitorDamage(float* /*last_damage_time*/, float* /*health*/) { return 0; }
};

// A game object's part that the game base drives ("CGameSimObjectIface"). It registers itself in
// g_game_object_family for its whole life.
class CGameSimObjectIface : public CGameObjectIface {
public:
    static constexpr const char* kIfaceName = "CGameSimObjectIface";
    static constexpr uint32_t kFamilyCapacity = 16384;

    CGameSimObjectIface() : m_ref(g_game_object_family, kFamilyCapacity, this) {}
    CGameSimObjectIface(const CGameSimObjectIface&) = delete;
    CGameSimObjectIface& operator=(const CGameSimObjectIface&) = delete;

    // The game object itself (deleting it deletes this part).
    virtual CBaseObject* GetObject() = 0;
    // 1 when the game object can be bound to the scene object.
    virtual int IsCompatible(CBaseObject* scene_object) = 0;
    // Joins the game's simulation → its result; detaches from it.
    virtual int OnCreate(CGameBase* game) = 0;
    virtual void OnDestroy(CGameBase* game) = 0;
    // 1 for a scene extension, which attaches to the game instead of joining the simulation list.
    virtual int IsSceneExtension() = 0;
    // A game event; an input action (kinds 11 and 12) → 1 when handled.
    virtual int OnEvent(const CGameObjectEvent& event) = 0;
    virtual int OnInputAction(const CGameObjectEvent& event) = 0;
    // Runs the object's bound script event ("OnBegin", "OnEnd") without parameters.
    virtual void RunScriptEvent(const char* name) = 0;
    // A dummy object begins through its own operation with the scene's simulation link (running
    // "OnBegin") → 1; any other object answers 0.
    virtual int BeginAsDummy(CGameSceneIface* scene) = 0;
    // The scene object, or null.
    virtual CBaseObject* GetSceneObject() = 0;
    // The object's agent part, or null when the object is no agent.
    virtual CGameAgentIface* GetAgent() { return nullptr; }
    // The object's script object (its script's globals are what the camera scripts' WAITFOR
    // reads), or null.
    virtual CScriptObject* GetScriptObject() { return nullptr; }
    // The game objects within the sphere are added to the list (their CBaseObject) → 1; 0 when
    // the query cannot run.
    virtual int QuerySphere(const Vec3& /*centre*/, float /*radius*/, CObjList* /*list*/) { return 0; }
    // The object's status text and status colour (packed RGB) → 1; 0 for an object without.
    virtual int GetDebugText(std::string* /*text*/, uint32_t* /*rgb*/) { return 0; }
    // The player kind of the game-rules subsystem's player (1 or 2 for a player that the client
    // game's own camera follows); 0 for every other object.
    virtual int GetPlayerKind() { return 0; }
    const char* GetFactoryName() { return GetObject()->GetFactoryName(); }
    // The state update the client game runs every frame: 1 while the object wants it, its
    // preparation, its update with (time, step), and whether it has a render-time script function.
    virtual int IsActiveForUpdate() { return 1; }
    virtual void PrepareUpdate() {}
    virtual void UpdateState(float, float) {}
    virtual int HasRenderScript() { return 0; }
    // (client update) The physics update after a physics step, with (time, step).
    virtual void UpdatePhysics(float, float) {}
    // What the scene object tells its game object: its OnCreate and OnDestroy call these around
    // the script events "OnCreate" and "OnDestroy" (→ 1); a new local transform is announced
    // with the current one before it is stored; the scene's consistency check asks Validate
    // (messages to the log object).
    virtual int OnSObjCreated() { return 1; }
    virtual int OnSObjDestroyed() { return 1; }
    virtual void OnSetTransform(const Matrix44& /*new_local*/, const Matrix44& /*old_local*/) {}
    virtual bool Validate(CBaseObject* /*log*/) { return true; }
    // 1 when the object's own start (OnCreate with the game) already ran the script events of
    // this start: the scene object then runs "OnCreate" and "OnDestroy" no second time.
    virtual int ScriptEventsRanThisStart() { return 0; }
    // Device and rendering part of the client game: runs the render-time script function with the
    // object and the game (the overlay pass, for objects that have one).
    virtual void RunRenderScript(CGameBase* /*game*/) {}
    // The update statistics the cost table reads and clears: updates and processor cycles summed.
    uint32_t m_update_count = 0;
    uint64_t m_cycle_sum = 0;

    CObjRef GetHandle() const { return CObjRef(m_ref); }
    // The node of the game's simulation list while the object is simulated, else null.
    t_sim_node* GetSimNode() const { return m_sim_node; }
    void SetSimNode(t_sim_node* node) { m_sim_node = node; }

private:
    CObjReferenceable m_ref;
    t_sim_node* m_sim_node = nullptr;
};

// An agent as the cameras ask it (its controllable form answers IsControlled with 1 and
// implements the placement and aim operations; the others ignore them).
class CGameAgentIface {
public:
    virtual ~CGameAgentIface() = default;
    // The agent's height (the first value of its size query).
    virtual float GetHeight() = 0;
    // The world matrix of reference point i → 1; 0 with the output untouched without one.
    virtual int GetRefPointMatrix(int32_t index, Matrix44* out) = 0;
    // The game time as the agent sees it (its game's current time).
    virtual float GetAgentTime() = 0;
    virtual int IsControlled() { return 0; }
    // Brings the placement up to date for the time (the scene object takes the mover's transform).
    virtual void UpdatePlacement(float /*time*/) {}
    // Aims at the world point with no target object.
    virtual void SetAimPoint(const Vec3& /*point*/) {}
    virtual void UpdateAim(float /*time*/) {}
    // The agent's own-control flag: 0 while a scene animation's character controller drives the
    // agent through its walker, 1 again afterwards (default: nothing).
    virtual void SetMotionEnabled(int /*enabled*/) {}
};

// A factory of game objects: classes register one with the game through AddGamesLink.
class CGameObjectFactory : public CFactory {
public:
    // Game objects are made with a game and a scene object only.
    CFactoryObject* Create() override { return nullptr; }
    // A new game object for the game and the scene object, or null.
    virtual CGameSimObjectIface* CreateGameObject(CGameBase* game, CBaseObject* scene_object) = 0;
};

// The game-play game's progress keeper, which ProgressSave and ProgressRestore forward to.
class CGameProgressKeeper {
public:
    virtual ~CGameProgressKeeper() = default;
    virtual int Save(int32_t slot, int32_t a, int32_t b) = 0;
    virtual int Restore(int32_t slot) = 0;
};

// ---- the UI manager's needs of the current game ----

// The player profile of the game-play game ("CPlayerProfileIface"): save indices are the
// quick-save slots, then the autosave slots, then the regular saves.
class CPlayerProfileIface {
public:
    virtual ~CPlayerProfileIface() = default;
    // Slot counts; with the flag 0 the fixed counts (2 quick-save slots, 1 autosave slot).
    virtual int32_t GetQuickSaveCount(int32_t flag) = 0;
    virtual int32_t GetAutoSaveCount(int32_t flag) = 0;
    virtual int32_t GetSaveCount() = 0;
    // The save's name (null when it has none) and picture name (null when none).
    virtual const char16_t* GetSaveName(int32_t index) = 0;
    virtual const char* GetSaveImage(int32_t index) = 0;
    // Saves into the index (with 0 and 0 an index below 3 is refused) → 1 on success.
    virtual int SaveToSlot(int32_t index, int32_t a, int32_t b) = 0;
    // Loads the save → 0 when there is none.
    virtual int LoadFromSlot(int32_t index) = 0;
    // 1 when the index is at least the number of regular saves plus 3.
    virtual int IsSlotEmpty(int32_t index) = 0;
};

// The game-play game as the UI asks it ("CGamePlayIface", answered by the current game).
class CGamePlayIface {
public:
    static constexpr const char* kIfaceName = "CGamePlayIface";
    virtual ~CGamePlayIface() = default;
    // Before the UI runs click actions: the player is updated with the game time.
    virtual void OnUIClick() = 0;
    // 1 while game play runs (game not paused, a scene with an unlocked, active player).
    virtual int IsGameplayRunning() = 0;
    // The scene-object name of the current scene's player, or null without one.
    virtual const char* GetPlayerName() = 0;
    // The player profile, or null.
    virtual CPlayerProfileIface* GetPlayerProfile() = 0;
};

// ---- camera scripts, camera manager, AI soundscape and status logger ----

// A camera-info scene object (object kind 6) as the camera scripts read it ("ICameraDesc").
class ICameraDesc {
public:
    static constexpr const char* kIfaceName = "ICameraDesc";
    static constexpr int32_t kObjectKind = 6;
    virtual ~ICameraDesc() = default;
    virtual Vec3 GetCameraPosition() = 0;
    virtual Vec3 GetCameraTarget() = 0;
    virtual float GetCameraRoll() = 0;
    // The horizontal and vertical view angles in radians (0 or below: none, the default).
    virtual void GetAngles(float* horizontal, float* vertical)
    {
        *horizontal = 0.0f;
        *vertical = 0.0f;
    }
};

// A sound object of the scene as the AI soundscape hears it ("CSceneSoundIface").
class CSceneSoundIface {
public:
    static constexpr const char* kIfaceName = "CSceneSoundIface";
    virtual ~CSceneSoundIface() = default;
    virtual int IsEnabled() = 0;
    virtual int IsPlaying() = 0;
    virtual float GetMinDistance() = 0;
    virtual float GetMaxDistance() = 0;
    // Loudness at the minimum and at the maximum distance, bytes 0..255 read as 0..3.
    virtual uint8_t GetLoudnessAtMin() = 0;
    virtual uint8_t GetLoudnessAtMax() = 0;
    // The flags of its sound shader (0x10 asks for the obstruction test).
    virtual uint32_t GetShaderFlags() = 0;
    // The scene object's flag word (0x100 keeps the sound from the AI).
    virtual uint32_t GetObjectFlags() = 0;
    virtual Vec3 GetWorldPosition() = 0;
    // The scene object's handle.
    virtual CObjRef GetHandle() = 0;
};

// The scene's sound-obstruction object, the scene object named "soundscape"
// ("CSoundObstructionIface").
class CSoundObstructionIface {
public:
    static constexpr const char* kIfaceName = "CSoundObstructionIface";
    virtual ~CSoundObstructionIface() = default;
    // The obstruction between the two points → its result kind, with its two counts.
    virtual int32_t TestObstruction(const Vec3& from, const Vec3& to, int32_t* first, int32_t* second) = 0;
};

// One sound a listener hears in an update.
struct t_hearable_sound {
    const CSoundSystem::t_sound_shader* record = nullptr;  // the shader's hearing record, or null
    CSceneSoundIface* sound = nullptr;     // the emitting scene sound, or null
    int32_t obstruction = 2;               // 2 before the test, else the test's result kind
    int32_t loudness = 0;                  // 0..255
    Vec3 position;
    float max_distance = 0.0f;
    CObjRef source;                        // the object that made the sound (empty when gone)
};

// A hearing listener of a non-player character ("CAIListener"). The AI soundscape keeps its own
// part of the listener in m_ai.
class CAIListenerIface {
public:
    virtual ~CAIListenerIface() = default;
    virtual Vec3 GetListenerPosition() = 0;
    // The owner scene object (its flag 0x100 excludes the listener), or null.
    virtual CBaseObject* GetListenerOwner() = 0;
    // One hearable sound of this update.
    virtual void OnHearSound(const t_hearable_sound& sound) = 0;

    // The soundscape's part: registration, the time of the last update that gave it sounds, the
    // hearing flag, its slice of the update's hearable sounds.
    struct t_ai_part {
        int registered = 0;
        float last_update = -1.0f;
        int hears = 0;
        const t_hearable_sound* sounds = nullptr;
        int32_t count = 0;
    } m_ai;
};
