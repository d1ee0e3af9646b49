/*
 * Starts one core in a temporary folder for the suite and, before each test, empties the string
 * table and the lip-sync and character folders, so no test sees another's files or keys. The log
 * is not cleared: SetUp counts its lines, and Logged returns those past that count. SetStringKeys
 * writes a real table file and loads it through the core's own table.
 */
#include "lipsync_core_fixture.h"

#include "foundation/kernel/html_log.h"
#include "foundation/values/string_table.h"
#include "support/html_log_lines.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::unique_ptr<CCoreFolder> LipSyncCoreTest::s_folder;

void LipSyncCoreTest::SetUpTestSuite()
{
    s_folder = std::make_unique<CCoreFolder>();
    ASSERT_EQ(s_folder->Start(), 1);
}

void LipSyncCoreTest::TearDownTestSuite() { s_folder.reset(); }

void LipSyncCoreTest::SetUp()
{
    // The pointer is tested first because Core() dereferences it.
    ASSERT_TRUE(s_folder && Core());
    const std::filesystem::path root = s_folder->GetDir().Path();
    std::filesystem::remove_all(root / "DATA" / "LIPSYNC");
    std::filesystem::remove_all(root / "DATA" / "SOUNDS" / "CHARACTERS");
    std::filesystem::create_directories(root / "DATA" / "LIPSYNC");
    Core()->GetStringTable()->Clear();
    m_log_mark = test_support::ReadHtmlLogLines(GetHtmlLogPath()).size();
}

std::string LipSyncCoreTest::ReadFile(const std::string& relative)
{
    std::ifstream in(std::filesystem::path(s_folder->GetDir().Path()) / relative, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void LipSyncCoreTest::SetStringKeys(const std::vector<std::string>& keys)
{
    // Records of four lines (key, a second line, text, annotations) in UTF-16LE with its signature.
    std::string bytes = "\xFF\xFE";
    // Each char becomes a low byte and a zero high byte, "A" giving 41 00, which is right for
    // ASCII keys only.
    auto line = [&bytes](const std::string& text) {
        for (char c : text + "\r\n") {
            bytes += c;
            bytes += '\0';
        }
    };
    for (const std::string& key : keys) {
        line(key);
        line("");
        line("text of " + key);
        line("");
    }
    Write("DATA/strings.txt", bytes);
    CStringTable* table = Core()->GetStringTable();
    table->Clear();
    ASSERT_EQ(table->Load("DATA\\strings.txt"), 1);
    // A failed ASSERT leaves this function only; the calling test runs on.
    ASSERT_EQ(table->GetCount(), keys.size());
}

std::vector<std::string> LipSyncCoreTest::Logged() const
{
    std::vector<std::string> texts;
    const std::vector<test_support::t_log_line> lines = test_support::ReadHtmlLogLines(GetHtmlLogPath());
    for (size_t i = m_log_mark; i < lines.size(); ++i)
        texts.push_back(lines[i].text);
    return texts;
}
