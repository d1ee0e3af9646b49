// The script command interface: the small object through which the command
// shell runs script command lines on the core.
#pragma once

#include "foundation/ntuple/ntuple.h"
#include "foundation/object/base_object.h"

class IScriptCore;

class CScriptCmdInterface : public CBaseObject {
public:
    explicit CScriptCmdInterface(IScriptCore* core) : m_core(core) {}

    // Runs the braced command text on the core's script object with the items as parameters →
    // the run's result; 0 without a core script object.
    virtual int Execute(const char* text, CNTuple::t_item* params, int32_t count);
    // Message sinks: the message is formatted and dropped; the interface reports nothing.
    virtual void Message(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void ErrorMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    IScriptCore* m_core;
};
