/*
 * Passes command lines on to the core's script object and swallows messages. Execute asks the core
 * for that object at call time instead of keeping it, so a change in the core takes effect on the
 * next command.
 */
#include "script/server/script_cmd_interface.h"

#include "script/object/script_object.h"
#include "script/script_imports.h"

#include <cstdarg>
#include <cstdio>

int CScriptCmdInterface::Execute(const char* text, CNTuple::t_item* params, int32_t count)
{
    CScriptObject* core_object = m_core ? m_core->GetCoreScriptObject() : nullptr;
    return core_object ? core_object->ExecuteCmdString(text, params, count) : 0;
}

namespace {

void FormatAndDrop(const char* format, va_list args)
{
    // vsnprintf cuts a longer text to 2047 characters plus the terminator.
    char buffer[2048];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
}

}  // namespace

void CScriptCmdInterface::Message(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatAndDrop(format, args);
    va_end(args);
}

void CScriptCmdInterface::ErrorMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatAndDrop(format, args);
    va_end(args);
}
