// What the scripting subsystem needs of the engine core. The core implements
// IScriptCore and hands it to every compiler; tests fill it in themselves.
//
// Lifecycle: the core creates the script server before any script compiles
// and keeps both alive until every compiled script is gone.
#pragma once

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
};
