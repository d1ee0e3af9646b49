// CEntity: the event wiring that level data attaches to a placed object. An
// entity is an instance of an entity definition (CEntityDef) and carries
// what a designer wired up for its one owner: outputs (per event name an
// ordered list of targets, each naming another entity, the input event to
// invoke on it, parameters, an optional script block and condition, a delay
// and flags), named command lists, and the pending records of delayed targets
// so that they survive a save.
//
// InvokeEvent runs the event's handlers on the owner and then fires every
// target of the output of the same name: at once, or after its delay through
// the current game's event queue (CEntityDelayedEvent). Targets are found by
// the scene's entity event router, then among the scene's objects.
//
// CEntity is abstract: the owner's entity class supplies the operations that
// depend on the owner (Clone, ExecScriptFunc, ExecScriptBlock, EvalCondition,
// GetName, GetScriptName). Entities reach the current game and scene through
// g_EngineCore (CGameIface, CSceneIface, CSceneObjectIface). Every entity has
// a handle in g_entity_family; routers and delayed events hold it only so.
#pragma once

#include "core/entity/entity_def.h"
#include "core/lists/name_map.h"
#include "foundation/cmdlist/cmd_list.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"
#include "script/object/script_value.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CCmdList;
class CEntityDelayedEvent;
class CIStream;
class COStream;

// The handle family of every entity (8192 slots; static, never destroyed).
extern CObjRefFamily g_entity_family;

// The text, or null for a null or empty one: an entity's texts stay unset rather than empty.
inline const char* TextOrUnset(const char* text) { return text && *text ? text : nullptr; }

class CEntity : public CBaseObject {
public:
    static constexpr uint32_t kFamilyCapacity = 8192;
    // The entity interface of QueryInterface: Crc32("CEntity") and kCoreIfaceCode.
    static constexpr const char* kIfaceName = "CEntity";
    // Version written by Write.
    static constexpr int32_t kVersion = 3;
    // Most values parsed from a parameter text or passed to an owner's configuration-path call,
    // and most values of an incoming command call.
    static constexpr int32_t kMaxParams = 32;
    static constexpr int32_t kMaxCallParams = 64;
    // Delays below this many milliseconds fire at once.
    static constexpr float kMinDelay = 0.0001f;

    // Flags of Read and Write.
    enum EDataFlags : uint32_t {
        DATA_OUTPUTS = 0x1, DATA_CMD_LISTS = 0x2, DATA_PROPERTIES = 0x4, DATA_UNIQUE_PROPERTIES = 0x8
    };
    // Flags of an output target; 0x8 belongs to game objects (kept, copied and saved, never acted
    // on here). Bit 0 of an output marks it while it is processed.
    enum ETargetFlags : uint32_t {
        TARGET_BUSY = 0x1, TARGET_FIRE_ONCE = 0x2, TARGET_FIRED = 0x4, TARGET_GAME_OBJECT = 0x8, TARGET_DISABLED = 0x10
    };

    struct t_output_target {
        CSharedStr m_target;  // an object's name, "scene", or "$input[N]"
        CSharedStr m_event;
        CSharedStr m_params;  // empty: the incoming parameters pass on unchanged
        std::string m_script;     // empty: none
        std::string m_condition;  // empty: none
        float m_delay = 0.0f;     // milliseconds
        uint32_t m_flags = 0;
    };

    struct t_output {
        CSharedStr m_name;
        std::vector<std::unique_ptr<t_output_target>> m_targets;
        uint32_t m_flags = 0;
        const CEntityDef::t_event* m_event_def = nullptr;  // the definition's event of the name, or null
    };

    struct t_cmd_list {
        CSharedStr m_name;
        std::vector<std::unique_ptr<t_cmd_record>> m_commands;
    };

    // A delayed target waiting in the game's event queue, as it is saved.
    class t_pending_event : public CSerializableObject {
        CV_DECLARE_RTTI()

    public:
        t_pending_event();

        CSharedStr event_id;       // the output's event name
        float s_time = 0.0f;       // game time at which the target fires
        int32_t c_output_idx = 0;  // the target's index in the output
        CSharedStr params;         // the invocation's parameters as text
        CEntityDelayedEvent* m_delayed = nullptr;  // not saved; owned by the entity until delivered
    };

    // Takes a handle in g_entity_family; the definition and the owner are not owned.
    CEntity(CEntityDef* def, CBaseObject* owner);
    // Clears everything (a delayed event still queued is cancelled) and releases the handle.
    ~CEntity() override;
    CEntity(const CEntity&) = delete;
    CEntity& operator=(const CEntity&) = delete;

    // The definition's name.
    const char* GetClassName() const { return m_def ? m_def->GetName() : nullptr; }
    CEntityDef* GetDef() const { return m_def; }
    // The entity interface for (Crc32("CEntity"), kCoreIfaceCode).
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    const CObjReferenceable& GetRef() const { return m_ref; }

    // Runs the event: the definition's handlers on the owner, then the output of that name →
    // 1 when the definition knows the event, whatever the handlers and targets did; else 0 and
    // nothing runs. The result becomes the bool of the script blocks that ran (callers give it
    // kind none). Callers holding an n-tuple convert it first.
    int InvokeEvent(const char* event, const CScriptValue* params, int32_t count, CScriptValue* result,
                    int32_t trace);
    // 1 when the definition's event declaration with that script handler has event_pattern.
    int HasPatternHandler(const char* handler) const { return m_def ? m_def->HandlerHasEventPattern(handler) : 0; }

    t_output* FindEvent(const char* name) const;
    t_cmd_list* FindCmdList(const char* name) const;
    // A new list (owner name GetName, list name) over this entity's command records; null when it
    // has no such list. The caller owns the list, the records stay the entity's.
    CCmdList* CreateCmdList(const char* name);
    // Adds a target to the output of the event (made on first use) → the target.
    t_output_target* AddTarget(const char* event, const char* target, const char* input_event);
    // Adds an empty command list (made on first use; an existing one is returned) → the list.
    t_cmd_list* AddCmdList(const char* name);
    // The property through the owner as a bool / a text → 1, or 0 when unknown, unreadable or of
    // another type.
    int GetPropertyBool(const char* name, int32_t* value) const;
    int GetPropertyString(const char* name, std::string* text) const;
    // Every target whose name is exactly the old name now names this entity's owner.
    void RetargetOutputs(const char* old_name);
    // Reads and discards one data block written with these flags → 1, or 0 at a malformed token.
    static int SkipData(CIStream* stream, uint32_t flags);

    // The pending records, in the order they were scheduled.
    const std::list<std::unique_ptr<t_pending_event>>& GetPending() const { return m_pending; }
    const CNoCaseOrderedMap<std::unique_ptr<t_output>>& GetOutputs() const { return m_outputs; }
    const CNoCaseOrderedMap<std::unique_ptr<t_cmd_list>>& GetCmdLists() const { return m_cmd_lists; }

    // A path of exactly one text element reads the property of that name through the owner; any
    // other path fails.
    bool ReadCVar(const CNTuple& path, CNTuple& value) override;
    // ... writes it; any other path succeeds without effect.
    bool WriteCVar(const CNTuple& path, CNTuple& value) override;
    // A path of exactly one text element invokes the input event of that name with the arguments
    // (item 0 of the result gets its bool) → 1; 1 without effect for an event the definition does
    // not declare; 0 for another path or arguments that do not convert.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;

    // ---- the entity's own virtual operations, in slot order ----
    // Reads a data block (clearing the entity first): outputs, command lists and property values
    // only with their flags, pending events (re-scheduled) from version 3 on → 1, or 0 at a token
    // of the wrong kind.
    virtual int Read(CIStream* stream, uint32_t flags);
    // Writes version 3 with the flags → 1, or 0 when the stream refuses.
    virtual int Write(COStream* stream, uint32_t flags);
    // A new entity of the same class and definition for another owner, with this one's data (owner class).
    virtual CEntity* Clone(CBaseObject* new_owner) = 0;
    // Replaces all data by copies of the other's (not its pending events).
    virtual void CopyFrom(const CEntity& other);
    // Runs the owner script's function with the parameters → 1, or 0 on failure (owner class).
    virtual int ExecScriptFunc(const char* function, const CScriptValue* params, int32_t count,
                               CScriptValue* result) = 0;
    // Runs the text in the owner's script context, its value into the result → 1, or 0 (owner class).
    virtual int ExecScriptBlock(const char* text, CScriptValue* result) = 0;
    // The configuration-path call on the owner with at most 32 parameters, its one result item
    // converted into the result → 1, or 0.
    virtual int CallOwnerCVar(const CNTuple& path, const CScriptValue* params, int32_t count, CScriptValue* result);
    // Evaluates the condition with "$input[N]" taken from the parameters → 1 and the truth, or 0
    // when it cannot be evaluated (owner class).
    virtual int EvalCondition(const char* text, const CScriptValue* params, int32_t count, int32_t* truth) = 0;
    // The owner's name, used in every message, and its script's name (owner class).
    virtual const char* GetName() = 0;
    virtual const char* GetScriptName() = 0;
    virtual CBaseObject* GetOwner() const { return m_owner; }
    // Deletes every output and command list.
    virtual void ClearLinks();
    // Checks every target against its target's definition and every command list against the
    // owner's game object → 1 when all pass; messages go to the log object.
    virtual int Validate(CBaseObject* log);
    // Checks one incoming target against this entity's definition (migrating a renamed event) → 1
    // when it passes; first is the index of the first parameter checked.
    virtual int CheckInputEvent(CBaseObject* log, CEntity* source, t_output_target* target, int32_t first);

    // Fires one target now: its script block, then the target's event with its parameters →
    // 1 when the event was invoked (whatever it answered), 0 when the target did not fire.
    int ProcessEventTarget(const t_output* output, t_output_target* target, const CScriptValue* params,
                           int32_t count, int32_t* accumulator, int32_t trace);
    // Forgets the pending record (its delayed event is going).
    void RemovePending(const t_pending_event* pending);
    // Changes whenever the outputs and command lists are deleted: pointers into them taken under
    // another serial are stale.
    uint32_t GetLinksSerial() const { return m_links_serial; }

protected:
    // The handlers and outputs of a known event (InvokeEvent without the lookup).
    void ProcessEvent(const CEntityDef::t_event* event, const CScriptValue* params, int32_t count,
                      CScriptValue* result, int32_t trace);
    // The entity that a target name leads to, or null.
    CEntity* FindTargetEntity(const char* name, const CScriptValue* params, int32_t count);
    // Queues the target after its delay → 1; 0 when it could not be delayed (reported) or has to fire at once.
    int DelayTarget(t_output* output, t_output_target* target, int32_t index, const CScriptValue* params,
                    int32_t count, float due);
    // Appends a pending record and queues its delayed event → 1; 0 (reported, record dropped)
    // when the game refuses it.
    int SchedulePending(std::unique_ptr<t_pending_event> pending, t_output* output, t_output_target* target);
    // Deletes outputs, command lists and every pending record's delayed event.
    void Clear();

private:
    CObjReferenceable m_ref;
    CEntityDef* m_def;
    CBaseObject* m_owner;
    CNoCaseOrderedMap<std::unique_ptr<t_output>> m_outputs;
    CNoCaseOrderedMap<std::unique_ptr<t_cmd_list>> m_cmd_lists;
    std::list<std::unique_ptr<t_pending_event>> m_pending;
    uint32_t m_links_serial = 0;
};
