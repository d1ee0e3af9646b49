// Test fixture of the scripting subsystem: a core that serves script files
// from memory (counting how often each is opened), a script server, and a
// recording console that receives every Error, Log and Status line.
#pragma once

#include "foundation/foundation_imports.h"
#include "foundation/io/source_mem.h"
#include "foundation/kernel/kernel.h"
#include "script/script.h"
#include "script/script_imports.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace script_test {

class CRecordingConsole : public IGameConsole {
public:
    void ColoredPrintf(uint32_t, const char* format, ...) override
    {
        char text[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        m_lines.emplace_back(text);
    }
    std::vector<std::string> m_lines;
};

class CRecordingKernelCore : public IKernelCore {
public:
    int ReadIntVar(const char*, int32_t* value) override
    {
        *value = 0;
        return 1;
    }
    IGameConsole* GetGame() override { return &m_console; }
    IDisplayDevice* GetDisplayDevice() override { return nullptr; }
    CRecordingConsole m_console;
};

// A variable table that records the assignments it accepts; a text without "=" is refused.
class CRecordingCVarTable : public IScriptCVarTable {
public:
    int Assign(const char* text) override
    {
        if (!std::strchr(text, '='))
            return 0;
        m_texts.emplace_back(text);
        return 1;
    }
    std::vector<std::string> m_texts;
};

class CTestScriptCore : public IScriptCore {
public:
    CTestScriptCore() : m_server(this) {}

    std::unique_ptr<CSource> OpenScriptSource(const char* path) override
    {
        ++m_opens[path];
        auto found = m_files.find(path);
        if (found == m_files.end())
            return nullptr;
        auto source = std::make_unique<CSourceMem>();
        source->SetData(found->second.data(), found->second.size());
        return source;
    }
    CScriptServer* GetScriptServer() override { return &m_server; }
    CBaseObject* GetErrorOutput() override { return &m_output; }

    // Configuration paths: int variables by their dotted path; a call answers its argument count.
    int ReadCVarValue(const CNTuple& path, CNTuple::t_item& out) override
    {
        auto found = m_cvars.find(Dotted(path));
        if (found == m_cvars.end())
            return 0;
        out.tag = CNTuple::TAG_INT;
        out.value.i = found->second;
        return 1;
    }
    int WriteCVarValue(const CNTuple& path, CNTuple::t_item& value, CBaseObject*) override
    {
        auto found = m_cvars.find(Dotted(path));
        if (found == m_cvars.end() || value.tag != CNTuple::TAG_INT)
            return 0;
        found->second = value.value.i;
        return 1;
    }
    int CVarCall(const CNTuple& path, CNTuple& args, CNTuple::t_item& out) override
    {
        m_calls.push_back(Dotted(path));
        out.tag = CNTuple::TAG_INT;
        out.value.i = args.GetSize();
        return 1;
    }
    // The "core" table always, the "scene" table while m_has_scene is set.
    IScriptCVarTable* GetCVarTable(const char* name) override
    {
        if (std::string(name) == "core")
            return &m_core_table;
        return std::string(name) == "scene" && m_has_scene ? &m_scene_table : nullptr;
    }
    static std::string Dotted(const CNTuple& path)
    {
        std::string text;
        for (int32_t i = 0; i < path.GetSize(); ++i) {
            const char* element = nullptr;
            path.GetString(i, &element);
            text += (i ? "." : "") + std::string(element ? element : "?");
        }
        return text;
    }

    CRecordingCVarTable m_core_table;
    CRecordingCVarTable m_scene_table;
    bool m_has_scene = false;
    std::map<std::string, int32_t> m_cvars;
    std::vector<std::string> m_calls;
    std::map<std::string, std::string> m_files;
    std::map<std::string, int> m_opens;
    CScriptServer m_server;
    CBaseObject m_output;
};

class ScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        KernelStartup();
        SetKernelCore(&m_kernel);
    }
    void TearDown() override
    {
        SetKernelCore(nullptr);
        KernelShutdown();
    }

    // Compiles the text as the file "test.script" with a compiler of its own → 1 or 0.
    int Compile(const std::string& text, CSimscriptCompiler& compiler, std::unique_ptr<CGlobalBlock>* globals)
    {
        m_core.m_files["test.script"] = text;
        return compiler.CompileFile("test.script", "", "", globals);
    }

    // The recorded lines joined by line breaks, then forgotten.
    std::string TakeMessages()
    {
        std::string all;
        for (const std::string& line : m_kernel.m_console.m_lines)
            all += line + "\n";
        m_kernel.m_console.m_lines.clear();
        return all;
    }

    CRecordingKernelCore m_kernel;
    CTestScriptCore m_core;
};

}  // namespace script_test
