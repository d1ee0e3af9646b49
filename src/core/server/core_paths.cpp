// Configuration paths: the walk from the core outward, the core's own path
// step and its own commands.
#include "core/server/engine_core.h"

#include "foundation/ntuple/ntuple.h"
#include "foundation/os/heap_dump.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/crc32.h"
#include "script/server/script_server.h"

#include <sched.h>
#include <strings.h>

namespace {

// The path steps of the core, in the order of the switch in GetSubObject.
enum EStep { STEP_GAME, STEP_SCENE, STEP_CORE, STEP_DB, STEP_EXT, STEP_RENDERER, STEP_PHYS, STEP_UI, STEP_ATTR,
             STEP_SNDSYS, STEP_RDEVICE, STEP_SRENDERER, STEP_LIPSYNC, STEP_COUNT };
// Indexed by EStep, so a name and its constant must stay at the same position. STEP_COUNT doubles
// as "no match".
const char* const kStepNames[STEP_COUNT] = {"game", "scene", "core",    "db",      "ext",       "renderer", "phys",
                                            "ui",   "attr",  "sndsys",  "rdevice", "srenderer", "lipsync"};

// Sets the process's processors to the bits of the mask (the first 32) → 1, or 0 when refused.
int SetProcessAffinity(uint32_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Bit n stands for processor n: the mask 0x5 selects processors 0 and 2. A mask of 0 leaves
    // the set empty, which the system refuses, so the result is 0.
    for (int cpu = 0; cpu < 32; ++cpu) {
        if (mask & (1u << cpu))
            CPU_SET(cpu, &set);
    }
    return sched_setaffinity(0, sizeof(set), &set) == 0 ? 1 : 0;
}

} // namespace

// Resolves one step of a path: the first item, in any letter case, picks a component, and consumed
// tells how many items that used. A known name whose component is absent usually gives null with
// consumed at 1; WalkPath then stops at the core with the name still in the path.
CBaseObject* CEngineCore::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    *consumed = 0;
    const char* name = nullptr;
    int step = STEP_COUNT;
    // An empty path or a first item that is no string keeps STEP_COUNT, as does a name the loop
    // does not find, and so goes to the base class.
    if (path.GetSize() >= 1 && path.GetString(0, &name) && name) {
        for (step = 0; step < STEP_COUNT && strcasecmp(name, kStepNames[step]) != 0; ++step) {
        }
    }
    CBaseObject* object = nullptr;
    switch (step) {
    case STEP_GAME:
    case STEP_UI:
        // Without a game these two names are left to the base class, unlike the other steps, which
        // answer null for an absent component.
        if (!GetGame())
            return CScriptObject::GetSubObject(path, consumed);
        if (step == STEP_GAME) {
            object = GetGame();
        } else if (auto* game = static_cast<CGameIface*>(QueryCoreIface(GetGame(), "CGameIface"))) {
            object = game->GetUIMgr();
        }
        break;
    case STEP_SCENE:
        object = m_scene;
        break;
    case STEP_CORE:
        object = this;
        break;
    case STEP_DB:
        object = m_game_database;
        break;
    case STEP_EXT:
        object = m_script_server ? m_script_server->GetScriptExt() : nullptr;
        break;
    case STEP_RENDERER:
        object = m_renderer.object;
        break;
    case STEP_PHYS:
        object = m_physics.object;
        break;
    case STEP_ATTR:
        object = m_attributes.get();
        break;
    case STEP_SNDSYS:
        object = m_sound_system.object;
        break;
    case STEP_RDEVICE:
        object = m_render_device.object;
        break;
    case STEP_SRENDERER:
        object = m_scene_renderer.object;
        break;
    case STEP_LIPSYNC:
        object = m_lipsync_mgr;
        break;
    default:
        return CScriptObject::GetSubObject(path, consumed);
    }
    *consumed = 1;
    return object;
}

// Follows the path from object to object until one has no further step, and returns that object,
// never null. On return, rest holds the items nobody consumed. With (scene, fog) the core yields
// the scene and rest becomes (fog); if the scene has no sub-object of that name, the scene is
// returned and "fog" is left for it to read, write or call.
CBaseObject* CEngineCore::WalkPath(CNTuple& rest, CBaseObject* start)
{
    CBaseObject* current = start ? start : this;
    for (;;) {
        int32_t consumed = 0;
        CBaseObject* next = current->GetSubObject(rest, &consumed);
        if (!next)
            return current;
        // An object that used up no items ends the walk. Going on with the same rest could loop
        // forever.
        if (consumed <= 0)
            return next;
        // The step is held to what is left, so an object that reports too many items cannot push
        // the start past the end.
        rest.m_first += std::min(consumed, rest.GetSize());
        current = next;
    }
}

int CEngineCore::ReadCVarValue(const CNTuple& path, CNTuple& value, CBaseObject* start)
{
    CV_PERF_MONITOR("CEngineCore_ReadCVarValue", "CVar");
    // WalkPath moves the start of the tuple it is given, so it works on a copy and the caller's
    // path stays whole.
    CNTuple rest = path;
    return WalkPath(rest, start)->ReadCVar(rest, value) ? 1 : 0;
}

int CEngineCore::WriteCVarValue(const CNTuple& path, CNTuple& value, CBaseObject* start)
{
    CV_PERF_MONITOR("CEngineCore_WriteCVarValue", "CVar");
    CNTuple rest = path;
    return WalkPath(rest, start)->WriteCVar(rest, value) ? 1 : 0;
}

int CEngineCore::CoreCVarCall(const CNTuple& path, CNTuple& args, CNTuple& result, CBaseObject* start)
{
    CV_PERF_MONITOR("CEngineCore_CVarCall", "CVar");
    CNTuple rest = path;
    CBaseObject* target = WalkPath(rest, start);
    // When the walk ends at the core, its own commands come first; OnCVarCall passes names it does
    // not know to the script object's call.
    if (target == this)
        return OnCVarCall(rest, args, result);
    return target->CVarCall(rest, args, result) ? 1 : 0;
}

void* CEngineCore::GetCVarAddr(const CNTuple& path, int32_t* type, CBaseObject* start)
{
    CV_PERF_MONITOR("CEngineCore_GetCVarAddr", "CVar");
    CNTuple rest = path;
    return WalkPath(rest, start)->GetCVarAddress(rest, type);
}

int CEngineCore::OnCVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    static const CNameKey kReSaveScene("ReSaveScene");
    static const CNameKey kDumpSysHeap("DumpSysHeap");
    static const CNameKey kSetProcessAffinity("SetProcessAffinity");
    const char* name = nullptr;
    // Each command below puts its answer in result item 0, so a result without room for one skips
    // them all.
    if (path.GetSize() >= 1 && path.GetString(0, &name) && name && result.GetSize() >= 1) {
        CNameKey key(name);
        if (key == kReSaveScene) {
            const char* source = nullptr;
            const char* target = nullptr;
            // The size is tested first, so the items are touched only when all three exist. Tags
            // must match exactly, because the third value is read straight from its integer
            // member.
            if (args.GetSize() != 3 || args.GetItem(0)->tag != CNTuple::TAG_STRING ||
                args.GetItem(1)->tag != CNTuple::TAG_STRING || args.GetItem(2)->tag != CNTuple::TAG_INT ||
                !args.GetString(0, &source) || !args.GetString(1, &target))
                return 0;
            // The 1 returned next only says that the command ran; whether the scene was saved
            // again is told by result item 0.
            result.SetInt(0, ReSaveScene(source, target, args.GetItem(2)->value.i));
            return 1;
        }
        if (key == kDumpSysHeap) {
            HeapDump(*this);
            return result.SetInt(0, 1);
        }
        if (key == kSetProcessAffinity) {
            if (args.GetSize() != 1 || args.GetItem(0)->tag != CNTuple::TAG_INT)
                return 0;
            // A refused mask is no failed call: it is logged, and the 0 goes into the result.
            int done = SetProcessAffinity(args.GetItem(0)->value.u);
            if (!done)
                Error("SetProcessAffinity: the processor mask 0x%08X was refused", args.GetItem(0)->value.u);
            return result.SetInt(0, done);
        }
    }
    return CScriptObject::CVarCall(path, args, result) ? 1 : 0;
}
