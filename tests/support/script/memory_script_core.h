// A script core over one text in memory: every script the compiler opens reads
// that text, and errors go to a plain base object. Benchmarks and fuzz targets
// that compile a single script run against it.
#pragma once

#include "foundation/io/source_mem.h"
#include "script/script.h"
#include "script/script_imports.h"

#include <memory>
#include <string>
#include <utility>

class CMemoryScriptCore : public IScriptCore {
public:
    explicit CMemoryScriptCore(std::string text = "") : m_text(std::move(text)), m_server(this) {}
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
