// What the scripting subsystem needs of the engine core. The core implements
// IScriptCore and hands it to every compiler; tests fill it in themselves.
//
// Lifecycle: the core creates the script server before any script compiles
// and keeps both alive until every compiled script is gone.
#pragma once

#include "foundation/ntuple/ntuple.h"

#include <memory>

class CBaseObject;
class CScriptServer;
class CSource;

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
};
