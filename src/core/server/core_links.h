// The core as the foundation and the script library see it. CEngineCore's own
// operations share names with theirs (GetGame, ReadCVarValue, CVarCall,
// GetFileTime) but not their meaning, so the core hands over these two small
// objects instead of itself; each forwards to the core that owns it.
#pragma once

#include "foundation/foundation_imports.h"
#include "script/script_imports.h"

class CEngineCore;

// The kernel's core (SetKernelCore): what the output channels and the assertion handler ask.
class CCoreKernelLink : public IKernelCore {
public:
    explicit CCoreKernelLink(CEngineCore& core) : m_core(core) {}
    // An int or bool variable of the attribute set "Core" → 1 and its value; 0 for any other key.
    int ReadIntVar(const char* path, int32_t* value) override;
    // The console of the game on top of the game stack, or null.
    IGameConsole* GetGame() override;
    // The render device's display object, or null.
    IDisplayDevice* GetDisplayDevice() override;

private:
    CEngineCore& m_core;
};

// The script library's core: sources through the layered file system, configuration paths
// through the core's walk, the core script variables, the current scene.
class CCoreScriptLink : public IScriptCore {
public:
    explicit CCoreScriptLink(CEngineCore& core) : m_core(core) {}
    std::unique_ptr<CSource> OpenScriptSource(const char* path) override;
    CScriptServer* GetScriptServer() override;
    CBaseObject* GetErrorOutput() override;
    int ReadCVarValue(const CNTuple& path, CNTuple::t_item& out) override;
    int WriteCVarValue(const CNTuple& path, CNTuple::t_item& value, CBaseObject* start) override;
    int CVarCall(const CNTuple& path, CNTuple& args, CNTuple::t_item& out) override;
    // The core script variable as an int (0 when it has no value).
    int32_t GetScriptVarInt(const char* name) override;
    // The last-write time of the file on disk: a host-absolute path as it is, else under the
    // root folder, else under "Data\alternate datapath".
    int GetFileTime(const char* path, int64_t* time) override;
    CScriptObject* GetCoreScriptObject() override;
    // The current scene's script interface, or null.
    IScriptScene* GetCurrentScene() override;

private:
    CEngineCore& m_core;
};
