// The lip-sync manager on a started core: its sentence file read and written,
// the "Rebuild" command on the core's path, and the rebuild from the waves of
// the string table's keys through a scripted extractor (which waves it takes,
// what it keeps when extraction fails).
#include "lipsync_core_fixture.h"

#include "editor/editor.h"
#include "foundation/ntuple/ntuple.h"
#include "support/html_log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace {

// An extractor giving each wave the phoneme text of its file name; a wave without one fails.
class CTableExtract : public CPhonemeExtract {
public:
    explicit CTableExtract(std::map<std::string, std::string> texts) : m_texts(std::move(texts)) {}
    int GetPhonemeText(const char* wave_path, std::string* text) override
    {
        const std::string path = wave_path;
        // The table is keyed by the part after the last backslash. Without one, rfind gives npos,
        // npos + 1 wraps to 0 and the entire path is looked up.
        const auto found = m_texts.find(path.substr(path.rfind('\\') + 1));
        if (found == m_texts.end())
            return 0;
        *text = found->second;
        return 1;
    }

private:
    std::map<std::string, std::string> m_texts;
};

// A manager whose rebuild uses the table extractor (none while `texts` is unset).
class CTestLipSyncMgr : public CLipSyncMgrImpl {
public:
    using CLipSyncMgrImpl::CLipSyncMgrImpl;
    std::unique_ptr<CPhonemeExtract> MakeExtractor() override
    {
        // The extractor gets a copy of the texts as they stand at this call, so a test may set
        // m_texts at any point before Rebuild.
        return m_has_extractor ? std::make_unique<CTableExtract>(m_texts) : nullptr;
    }

    bool m_has_extractor = true;
    std::map<std::string, std::string> m_texts;
};

// Written with slashes for the fixture's file helpers; the manager is given the same file with
// backslashes.
constexpr const char* kFile = "DATA/LIPSYNC/lipsync.txt";

// A file of version 7 with two sentences (the second's name in another case) and a duplicate.
constexpr const char* kSentences = "{ 7 3\n"
                                   "\"hello\" 1 0 0.5 \"AH\"\n"
                                   "BYE 2 0 0.25 b 0.25 0.5 AY\n"
                                   "\"Hello\" 0\n"
                                   "}\n";

using LipSyncMgr = LipSyncCoreTest;

// The constructor already loads kFile, so the count is 2 before Load is called. The explicit Load
// then logs the second of the two count lines, again with 2: loading twice does not add up.
TEST_F(LipSyncMgr, LoadsAnyVersionFindsNamesInAnyCaseAndKeepsTheFirstOfADuplicate)
{
    Write(kFile, kSentences);
    CLipSyncMgrImpl mgr(Core());
    EXPECT_EQ(mgr.GetSentenceCount(), 2);
    CLipSyncSentence* hello = mgr.FindSentence("HELLO");
    ASSERT_NE(hello, nullptr);
    EXPECT_STREQ(hello->GetName(), "hello");
    EXPECT_EQ(hello->GetPhonemeCount(), 1) << "the first of the name stays";
    EXPECT_EQ(mgr.FindSentence("bye"), mgr.FindSentence("Bye"));
    EXPECT_EQ(mgr.FindSentence("nobody"), nullptr);
    EXPECT_EQ(mgr.Load("DATA\\LIPSYNC\\lipsync.txt"), 1);
    EXPECT_TRUE(test_support::InOrder(Logged(), {"2 lipsync sentences loaded in ", "2 lipsync sentences loaded in "}));
}

TEST_F(LipSyncMgr, AMalformedBlockKeepsTheSentencesReadBeforeIt)
{
    const struct {
        const char* text;
        int count;
    } cases[] = {
        {"{ 1 2 a 0 b 0", 2},                       // no "}"
        {"{ 1 3 a 0 b 1 0 1 \"m\" c 1 0", 2},       // the third record cut short
        {"{ 1 2147483647 a 0 }", 1},                // a count the file cannot back
        {"{ 1.0 0 }", 0},                           // the version must be an integer
        {"a 0", 0},                                 // no "{"
    };
    // Each text is read twice, by the constructor and by Load, and must leave the same count both
    // times. In the second case a and b are complete and c breaks off after its first time, so 2
    // sentences stay although Load returns 0.
    for (const auto& c : cases) {
        Write(kFile, c.text);
        CLipSyncMgrImpl mgr(Core());
        EXPECT_EQ(mgr.GetSentenceCount(), c.count) << c.text;
        EXPECT_EQ(mgr.Load("DATA\\LIPSYNC\\lipsync.txt"), 0) << c.text;
        EXPECT_EQ(mgr.GetSentenceCount(), c.count) << c.text;
    }
    const std::vector<std::string> logged = Logged();
    // Two of the cases end with 2 sentences, and each is read by the constructor and by Load: 2 x
    // 2 = 4 lines.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& line) { return line.rfind("2 lipsync sentences loaded in ", 0) == 0; }),
              4)
        << "the count line comes whatever the read gave";
}

TEST_F(LipSyncMgr, AMissingFileChangesNothingAndLogsNothing)
{
    Write(kFile, kSentences);
    CLipSyncMgrImpl mgr(Core());
    // Counted after the constructor, whose own load has logged a line, so a difference later can
    // come only from the failed Load.
    const size_t lines = Logged().size();
    EXPECT_EQ(mgr.Load("DATA\\LIPSYNC\\nothing.txt"), 0);
    EXPECT_EQ(mgr.GetSentenceCount(), 2);
    EXPECT_EQ(Logged().size(), lines);
}

TEST_F(LipSyncMgr, SaveWritesOneTokenPerLineAndLoadsBackTheSame)
{
    Write(kFile, kSentences);
    CLipSyncMgrImpl mgr(Core());
    ASSERT_EQ(mgr.Save("DATA\\LIPSYNC\\copy.txt"), 1);
    // The version is written as 1 though 7 was read, and the count is 2 because the duplicate was
    // dropped on load. BYE comes before hello, so the order of the file read is not kept. Words
    // get quotes even where the source had none, and times get ten decimals.
    const std::string expected = "{\n1\n2\n"
                                 "\"BYE\"\n2\n0.0000000000\n0.2500000000\n\"b\"\n0.2500000000\n0.5000000000\n\"AY\"\n"
                                 "\"hello\"\n1\n0.0000000000\n0.5000000000\n\"AH\"\n"
                                 "}\n";
    EXPECT_EQ(ReadFile("DATA/LIPSYNC/copy.txt"), expected);
    // This manager starts with the sentences of lipsync.txt and then loads the copy; saving it
    // once more must give the same bytes, so nothing is doubled or lost on the way.
    CLipSyncMgrImpl again(Core());
    ASSERT_EQ(again.Load("DATA\\LIPSYNC\\copy.txt"), 1);
    ASSERT_EQ(again.Save("DATA\\LIPSYNC\\copy2.txt"), 1);
    EXPECT_EQ(ReadFile("DATA/LIPSYNC/copy2.txt"), expected);
    // The length is not in the file but derived on reading: BYE's last key runs from 0.25 to 0.5.
    EXPECT_FLOAT_EQ(again.FindSentence("bye")->GetLength(), 0.5f);
}

// Save writes to the target's name plus ".tmp" and then renames that over the target, so the old
// bytes survive a failure in either step. The two halves of the test make one step fail each.
TEST_F(LipSyncMgr, AFailedSaveKeepsTheOldFile)
{
    Write(kFile, kSentences);
    CLipSyncMgrImpl mgr(Core());
    // The temporary file cannot be made where a folder of its name stands.
    Write("DATA/LIPSYNC/lipsync.txt.tmp/blocker", "");
    EXPECT_EQ(mgr.Save("DATA\\LIPSYNC\\lipsync.txt"), 0);
    EXPECT_EQ(ReadFile(kFile), kSentences);
    EXPECT_TRUE(test_support::InOrder(Logged(), {"Unable to write \"DATA\\LIPSYNC\\lipsync.txt\""}));
    // Written, but not renamed over a folder of the file's name: the temporary file goes.
    Write("DATA/LIPSYNC/taken/blocker", "");
    EXPECT_EQ(mgr.Save("DATA\\LIPSYNC\\taken"), 0);
    EXPECT_EQ(ReadFile("DATA/LIPSYNC/taken.tmp"), "<missing>");
}

TEST_F(LipSyncMgr, RebuildCommandOnTheCorePath)
{
    // The core's own manager, with an empty string table: no wave, an empty file.
    Write(kFile, kSentences);
    CNTuple::t_item path_items[1], arg_items[1], result_items[1];
    CNTuple path(path_items, 1), args(arg_items, 1), result(result_items, 1);
    path.SetString(0, "lipsync");
    args.SetString(0, "Rebuild");
    EXPECT_EQ(Core()->CoreCVarCall(path, args, result), 1);
    int32_t rebuilt = 0;
    // The return value tells whether item 0 holds a bool and the pointer receives the flag, so
    // both are checked.
    ASSERT_EQ(result.GetBool(0, &rebuilt), 1) << "a bool in item 0";
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(ReadFile(kFile), "{\n1\n0\n}\n");
    // A command the manager does not know answers 0 and leaves the state of the rebuild before it:
    // no sentences.
    args.SetString(0, "Reload");
    EXPECT_EQ(Core()->CoreCVarCall(path, args, result), 0);
    ASSERT_NE(GetLipSyncMgrOf(Core()), nullptr);
    EXPECT_EQ(GetLipSyncMgrOf(Core())->GetSentenceCount(), 0);
}

TEST_F(LipSyncMgr, RebuildTakesTheWavesOfTheStringKeysThatExist)
{
    Write(kFile, kSentences);
    SetStringKeys({"LINE_01", "LINE_02"});
    // Four bytes are enough, since the table extractor goes by the file name and does not open the
    // wave.
    Write("DATA/SOUNDS/CHARACTERS/LINE_01.wav", "RIFF");
    CTestLipSyncMgr mgr(Core());
    // LINE_02 has a text but no wave on disk. It is therefore the missing file, not a failing
    // extractor, that keeps it out.
    mgr.m_texts = {{"LINE_01.wav", "phn 0 100 x phn 100 250 OW"}, {"LINE_02.wav", "phn 0 1 x"}};
    ASSERT_EQ(mgr.Rebuild(), 1);
    // The progress index starts at 0 and the total counts just the waves found, so one wave out of
    // two keys reads 0/1.
    EXPECT_TRUE(test_support::InOrder(Logged(), {"Rebuilding lipsync data:",
                                                 "Processing (0/1) \"DATA\\SOUNDS\\CHARACTERS\\LINE_01.wav\"",
                                                 "Phonemes from 1 wave(s) extracted in "}));
    EXPECT_EQ(mgr.GetSentenceCount(), 1);
    // Milliseconds become seconds held as floats: 100 gives 0.1f, which prints as 0.1000000015,
    // while 250 gives exactly 0.25. The sentences loaded before are gone from the file.
    EXPECT_EQ(ReadFile(kFile), "{\n1\n1\n\"LINE_01\"\n2\n0.0000000000\n0.1000000015\n\"x\"\n"
                               "0.1000000015\n0.2500000000\n\"OW\"\n}\n");
}

// No key means no wave, and that counts as success: the old sentences and file are replaced by
// empty ones. A wave that exists but gives no phonemes is the other case, where Rebuild returns 0
// and keeps both.
TEST_F(LipSyncMgr, RebuildWithAnEmptyTableWritesAnEmptyFile)
{
    Write(kFile, kSentences);
    CTestLipSyncMgr mgr(Core());
    ASSERT_EQ(mgr.Rebuild(), 1);
    EXPECT_TRUE(test_support::InOrder(Logged(), {"Phonemes from 0 wave(s) extracted in "}));
    EXPECT_EQ(mgr.GetSentenceCount(), 0);
    EXPECT_EQ(ReadFile(kFile), "{\n1\n0\n}\n");
}

TEST_F(LipSyncMgr, RebuildKeepsSentencesAndFileWhenNoWaveGivesASentence)
{
    Write(kFile, kSentences);
    SetStringKeys({"LINE_01"});
    Write("DATA/SOUNDS/CHARACTERS/LINE_01.wav", "RIFF");
    CTestLipSyncMgr mgr(Core());
    // m_texts is empty here, so the extractor fails for the only wave.
    EXPECT_EQ(mgr.Rebuild(), 0);
    EXPECT_TRUE(test_support::InOrder(Logged(), {"Unable to extract phonemes for \"DATA\\SOUNDS\\CHARACTERS\\LINE_01.wav\"",
                                                 "No wave gave phonemes"}));
    EXPECT_EQ(mgr.GetSentenceCount(), 2);
    EXPECT_EQ(ReadFile(kFile), kSentences);

    // MakeExtractor now returns null. The key and the wave are still in place, so the missing
    // extractor alone makes this second rebuild return 0, and the sentences must again survive it.
    mgr.m_has_extractor = false;
    EXPECT_EQ(mgr.Rebuild(), 0);
    EXPECT_TRUE(test_support::InOrder(Logged(), {"Rebuilding lipsync data:", "Cannot create phoneme extractor"}));
    EXPECT_EQ(mgr.GetSentenceCount(), 2);
}

TEST_F(LipSyncMgr, RebuildSkipsKeysThatNameAPath)
{
    // The waves the keys would reach exist: outside the character folder, and inside it.
    Write("DATA/SOUNDS/secret.wav", "RIFF");
    Write("DATA/SOUNDS/CHARACTERS/SUB/LINE.wav", "RIFF");
    Write("DATA/SOUNDS/CHARACTERS/LINE_01.wav", "RIFF");
    SetStringKeys({"..\\secret", "SUB\\LINE", "SUB/LINE", "LINE_01"});
    CTestLipSyncMgr mgr(Core());
    // "..\secret" and "SUB\LINE" would be looked up as secret.wav and LINE.wav, which have texts
    // here, so either would add a sentence if it were let through. "SUB/LINE" has no text under
    // that name; for it the total in "Processing (0/1)" shows that it was dropped.
    mgr.m_texts = {{"LINE_01.wav", "phn 0 100 x"}, {"secret.wav", "phn 0 100 x"}, {"LINE.wav", "phn 0 100 x"}};
    ASSERT_EQ(mgr.Rebuild(), 1);
    EXPECT_EQ(mgr.GetSentenceCount(), 1);
    EXPECT_NE(mgr.FindSentence("LINE_01"), nullptr);
    // The messages follow the order of the table, not that of SetStringKeys: "/" (2F) sorts before
    // "\" (5C), so SUB/LINE is reported first.
    EXPECT_TRUE(test_support::InOrder(Logged(), {"String key \"..\\secret\" is no file name - ignoring",
                                                 "String key \"SUB/LINE\" is no file name - ignoring",
                                                 "String key \"SUB\\LINE\" is no file name - ignoring",
                                                 "Processing (0/1)"}));
}

} // namespace
