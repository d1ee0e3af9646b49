// What the scripting subsystem needs of the engine core. The core implements
// IScriptCore and hands it to every compiler; tests fill it in themselves.
//
// Lifecycle: the core creates the script server before any script compiles
// and keeps both alive until every compiled script is gone.
#pragma once

#include "foundation/ntuple/ntuple.h"

#include <cstdint>
#include <memory>

class CBaseObject;
class CScriptObject;
class CScriptServer;
class CSource;
class IScriptCVarTable;
class IScriptScene;

class IScriptCore {
public:
    virtual ~IScriptCore() = default;
    // Opens a script source or included file (engine path) as a text source through the
    // layered file system → the open source, or null when there is no such file.
    virtual std::unique_ptr<CSource> OpenScriptSource(const char* path) = 0;
    // The script server whose block registry and custom types the parser uses.
    virtual CScriptServer* GetScriptServer() = 0;
    // The core's own Error output (messages of global-block restores).
    virtual CBaseObject* GetErrorOutput() = 0;

    // Configuration paths that scripts name (the first element selects a component). Without
    // a core that knows them every path is unresolved.
    // Reads the value the path names into out → 1, or 0.
    virtual int ReadCVarValue(const CNTuple& path, CNTuple::t_item& out);
    // Writes the value through the path, starting at the given object (null: the core) → 1, or 0.
    virtual int WriteCVarValue(const CNTuple& path, CNTuple::t_item& value, CBaseObject* start);
    // Runs the call the path ends in with the arguments, the result into out → 1, or 0.
    virtual int CVarCall(const CNTuple& path, CNTuple& args, CNTuple::t_item& out);

    // The core's script global variable of that name as an int ("verbose", "editor_mode"); 0
    // without a core that knows it.
    virtual int32_t GetScriptVarInt(const char* name);
    // The last-write time of a script file (engine path) in nanoseconds since 1970 → 1, or 0.
    // Without a core of its own: the local file's modification time.
    virtual int GetFileTime(const char* path, int64_t* time);
    // The core's own script object, on which command lines run, or null without one.
    virtual CScriptObject* GetCoreScriptObject();
    // The scene that "ext" paths create objects in, or null when there is none.
    virtual IScriptScene* GetCurrentScene();
    // The folder the game runs in (engine path, no trailing backslash), under which private
    // script files are found in "DATA\SCRIPTS"; "" (the layered file system's own root)
    // without a core.
    virtual const char* GetRootFolder();
    // The variable table the script functions GetCVar and SetCVar name: "core" (the core's
    // configuration variables) or "scene" (the current scene's variable object), always given
    // in lower case; null when there is none (no scene, or no core).
    virtual IScriptCVarTable* GetCVarTable(const char* name);
};

// A table of configuration variables that scripts assign to by text; the core and the scene
// fill it in.
class IScriptCVarTable {
public:
    virtual ~IScriptCVarTable() = default;
    // Applies the assignment text (as the table's own commands read it) → 1, or 0 when the
    // table refuses it.
    virtual int Assign(const char* text) = 0;
};

// What the script extension functions need of the current scene; the scene subsystem fills it in.
class IScriptScene {
public:
    virtual ~IScriptScene() = default;
    // The scene object of that name in the scene's object collection, or null.
    virtual CBaseObject* FindObjectByName(const char* name) = 0;
    // A new object made by the scene's factory of that class name (not yet named nor stored), or null.
    virtual CBaseObject* CreateObject(const char* factory_name) = 0;
    // Gives the new object its name, stores it in the object collection and maps it into the
    // scene (the last step of its creation).
    virtual void AddNewObject(CBaseObject* object, const char* name) = 0;
};
