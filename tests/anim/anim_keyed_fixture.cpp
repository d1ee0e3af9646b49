/*
 * Builds the small text inputs of the keyed-animation tests and carries them into the engine's
 * loaders. Sequence text goes to disk through WriteFile, under a temporary folder that m_files
 * mounts, while skeleton blocks are read straight from memory by a sequencer tied to the lazily
 * made engine. The engine points at the file system, so set-up and tear-down run in opposite
 * orders.
 */
#include "anim_keyed_fixture.h"

#include "manim_fixture.h"

#include "anim/anim_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace anim_test {

// The node count in the header is taken from the vector, so it agrees with the nodes that follow.
// For last tick 30, 1 tick per frame, 30 fps and two nodes the header ends in "{ 2 0 30 1 30 2".
std::string SequenceText(int last_tick, int ticks_per_frame, int fps, const std::vector<std::string>& nodes,
                         int version)
{
    std::string text = "1 ANIM_SEQUENCE \"test\" { " + std::to_string(version) + " 0 " + std::to_string(last_tick) +
                       " " + std::to_string(ticks_per_frame) + " " + std::to_string(fps) + " " +
                       std::to_string(nodes.size()) + "\n";
    for (const std::string& node : nodes)
        text += node + "\n";
    return text + "}\n";
}

std::string BlockText(const std::string& root_name, const std::string& body)
{
    return "1 SKELETON \"" + root_name + "\" 1 " + body + " 0\n";
}

// Each row of four ends in its translation part: Rows(1, 2, 3) gives "1 0 0 1 0 1 0 2 0 0 1 3".
std::string Rows(float x, float y, float z)
{
    std::ostringstream out;
    out << "1 0 0 " << x << " 0 1 0 " << y << " 0 0 1 " << z;
    return out.str();
}

std::string BinarizeAnim(const std::string& text) { return manim_test::Binarize(text, &g_AnimSeqLexer); }

void AnimKeyedTest::SetUp()
{
    KernelCoreTest::SetUp();
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/anim_keyed_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    m_files = std::make_unique<CMultiFileSystem>(nullptr);
    ASSERT_TRUE(m_files->Init((m_folder + "/").c_str()));
}

void AnimKeyedTest::TearDown()
{
    m_engine.reset();
    m_files.reset();
    std::filesystem::remove_all(m_folder);
    KernelCoreTest::TearDown();
}

void AnimKeyedTest::WriteFile(const std::string& path, const std::string& bytes)
{
    std::string host = m_folder + "/" + path;
    for (char& c : host)
        c = c == '\\' ? '/' : c;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    // The unnamed stream is closed at the end of the statement, so the bytes are on disk before a
    // test opens the file.
    std::ofstream(host, std::ios::binary) << bytes;
}

CAnimEngine& AnimKeyedTest::Engine()
{
    if (!m_engine)
        m_engine = std::make_unique<CAnimEngine>(m_files.get());
    return *m_engine;
}

int ReadSequencerBlock(CAnimSequencer& sequencer, const std::string& block, const char* stream_name, bool binarized)
{
    // A named local keeps the bytes alive until Load has returned, since the source is given only
    // a pointer and a size.
    const std::string bytes = binarized ? BinarizeAnim(block) : block;
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource(stream_name, &source, nullptr, binarized);
    return sequencer.Load(&stream);
}

std::unique_ptr<CAnimSequencer> AnimKeyedTest::LoadSequencer(const std::string& block, const char* stream_name,
                                                             bool binarized)
{
    auto sequencer = std::make_unique<CAnimSequencer>(&Engine());
    if (!ReadSequencerBlock(*sequencer, block, stream_name, binarized))
        return nullptr;
    return sequencer;
}

std::string TakeConsoleLines(CTestGameConsole& console)
{
    std::string all;
    for (const auto& line : console.m_lines)
        all += line.second + "\n";
    // Clearing makes the next call return only lines recorded after this one.
    console.m_lines.clear();
    return all;
}

std::string AnimKeyedTest::TakeLines() { return TakeConsoleLines(m_console); }

} // namespace anim_test
