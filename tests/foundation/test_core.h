// A test core for the kernel's output channels and assertion handler: bound
// variables by path, a recording game console and display device; and a
// fixture that runs each test inside a started kernel bound to that core.
#pragma once

#include "foundation/foundation_imports.h"
#include "foundation/kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CTestGameConsole : public IGameConsole {
public:
    void ColoredPrintf(uint32_t argb, const char* format, ...) override
    {
        std::vector<char> text(16384);
        va_list args;
        va_start(args, format);
        std::vsnprintf(text.data(), text.size(), format, args);
        va_end(args);
        m_lines.emplace_back(argb, text.data());
    }
    std::vector<std::pair<uint32_t, std::string>> m_lines;
};

class CTestDisplay : public IDisplayDevice {
public:
    int IsFullscreen() override { return m_fullscreen; }
    int SetDisplayMode(int fullscreen, int width, int height, int flags, int hz) override
    {
        std::fprintf(stderr, "display mode %d %dx%d flags %d %d Hz\n", fullscreen, width, height, flags, hz);
        m_fullscreen = fullscreen;
        return 1;
    }
    int m_fullscreen = 0;
};

class CTestCore : public IKernelCore {
public:
    int ReadIntVar(const char* path, int32_t* value) override
    {
        auto found = m_vars.find(path);
        if (found == m_vars.end())
            return 0;
        *value = found->second;
        return 1;
    }
    IGameConsole* GetGame() override { return m_game; }
    IDisplayDevice* GetDisplayDevice() override { return m_display; }

    std::map<std::string, int32_t> m_vars{{"Debug\\disable logging", 0},
                                          {"Debug\\disable game console logging", 0}};
    IGameConsole* m_game = nullptr;
    IDisplayDevice* m_display = nullptr;
};

// Starts the kernel with a test core whose game console records every line; shuts it down after the test.
class KernelCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        KernelStartup();
        m_core.m_game = &m_console;
        SetKernelCore(&m_core);
    }
    void TearDown() override
    {
        SetKernelCore(nullptr);
        KernelShutdown();
    }

    CTestCore m_core;
    CTestGameConsole m_console;
};
