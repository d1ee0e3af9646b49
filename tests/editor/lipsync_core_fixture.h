// One started core per suite in a temporary working folder, for the lip-sync
// manager and the extractor: the string table's keys, files under the folder,
// and the log lines written since the test began.
#pragma once

#include "core/server/engine_core.h"
#include "support/sound/core_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class LipSyncCoreTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Empties the string table and the lip-sync and character folders; marks the log.
    void SetUp() override;

    static CEngineCore* Core() { return s_folder->GetCore(); }
    static void Write(const std::string& relative, const std::string& bytes) { s_folder->Write(relative, bytes); }
    // The file's bytes, "<missing>" when it cannot be read.
    static std::string ReadFile(const std::string& relative);
    // Loads a string table of these keys into the core's.
    static void SetStringKeys(const std::vector<std::string>& keys);
    // The texts of the log lines since SetUp.
    std::vector<std::string> Logged() const;

private:
    static std::unique_ptr<CCoreFolder> s_folder;
    size_t m_log_mark = 0;
};
