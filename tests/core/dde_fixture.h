// Test fixture of the data-extension server: definition files written into a
// temporary data folder, read through a layered file system, and every
// Error and Log line recorded.
#pragma once

#include "core/core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/filesystem/zip_file_system.h"
#include "foundation/fs_fixture.h"
#include "foundation/kernel/kernel.h"
#include "foundation/platform_services.h"
#include "foundation/test_core.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace dde_test {

class DDETest : public testing::Test {
protected:
    void SetUp() override
    {
        KernelStartup();
        m_core.m_game = &m_console;
        SetKernelCore(&m_core);
        GetHeadlessPlatformServices().m_shown.clear();
        ASSERT_EQ(m_fs.Init(m_dir.Root().c_str()), 1);
    }
    void TearDown() override
    {
        m_server.reset();
        m_fs.Shutdown();
        SetKernelCore(nullptr);
        KernelShutdown();
    }

    // Writes DATA\DDE\<name> into the data folder.
    void AddFile(const std::string& name, const std::string& text) { fixture::WriteFile(m_dir / ("DATA/DDE/" + name), text); }

    // A fresh server over the data folder that loads every definition file → LoadDefinitions' result.
    int Load()
    {
        m_server = std::make_unique<CDDE_Server>(&m_fs);
        return m_server->LoadDefinitions(kDDEDefinitionPattern);
    }
    // The one file "test.dde" loaded and linked → Link's result (0 also when the file failed).
    int LoadAndLink(const std::string& text)
    {
        AddFile("test.dde", text);
        return Load() && m_server->GetErrorCount() == 0 && m_server->Link();
    }

    // The recorded lines joined by line breaks, then forgotten.
    std::string TakeMessages()
    {
        std::string all;
        for (const auto& line : m_console.m_lines)
            all += line.second + "\n";
        m_console.m_lines.clear();
        return all;
    }

    CDDE_TypeDef* Template(const char* name) { return m_server->FindTemplate(name); }
    // The member of a struct template by name, or null.
    CDDE_TypeDef* Member(const char* templ, const char* member)
    {
        CDDE_TypeDef* def = Template(templ);
        if (!def)
            return nullptr;
        for (auto& m : def->m_members) {
            if (std::string(m->GetDefName()) == member)
                return m.get();
        }
        return nullptr;
    }

    fixture::TempDir m_dir;
    CTestGameConsole m_console;
    CTestCore m_core;
    CMultiFileSystem m_fs{nullptr};
    std::unique_ptr<CDDE_Server> m_server;
};

}  // namespace dde_test
