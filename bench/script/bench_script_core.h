// The core a script benchmark runs against: scripts come from one text in
// memory, and errors go to a plain base object.
#pragma once

#include "foundation/io/source_mem.h"
#include "script/script.h"
#include "script/script_imports.h"

#include <memory>
#include <string>

class CBenchScriptCore : public IScriptCore {
public:
    CBenchScriptCore() : m_server(this) {}
    std::unique_ptr<CSource> OpenScriptSource(const char*) override
    {
        auto source = std::make_unique<CSourceMem>();
        source->SetData(m_text.data(), m_text.size());
        return source;
    }
    CScriptServer* GetScriptServer() override { return &m_server; }
    CBaseObject* GetErrorOutput() override { return &m_output; }

    std::string m_text;
    CScriptServer m_server;
    CBaseObject m_output;
};
