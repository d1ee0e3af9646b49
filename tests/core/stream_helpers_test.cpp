// Token streams on disk files by engine path.
#include "core_fixture.h"

#include "core/streams/stream_helpers.h"
#include "foundation/fs_fixture.h"
#include "foundation/io/bin_lexer.h"

namespace core_test {
namespace {

// Writes the number 12 in each form and reads it back with the lexer that fits. The passes share
// one file, so each replaces the one before.
TEST(StreamHelpers, EachFormReadsBackAndMissingFilesGiveNull)
{
    fixture::TempDir dir;
    const std::string folder = dir.Path() + "\\Sub";
    fixture::WriteFile(dir / "Sub/keep", "");
    const struct {
        std::unique_ptr<COStream> (*open)(const char*);
        int binary;
        int compressed;
    } forms[] = {{OpenOStreamText, 0, 0}, {OpenOStreamBinary, 1, 0}, {OpenOStreamCompressed, 1, 1}};
    for (const auto& form : forms) {
        // The sum tells the forms apart in a failure message: 0 text, 1 binary, 2 compressed.
        SCOPED_TRACE(form.binary + form.compressed);
        const std::string path = folder + "\\file.out";
        std::unique_ptr<COStream> out = form.open(path.c_str());
        ASSERT_NE(out, nullptr);
        out->WriteInt(12);
        // Destroying the stream finishes the file before it is opened for reading.
        out.reset();
        CIStream in;
        ASSERT_EQ(in.Open(path.c_str(), nullptr, nullptr, form.binary, form.compressed), 1);
        in.PushLexer(form.binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer);
        EXPECT_EQ(in.NextToken().value.i, 12);
        EXPECT_EQ(form.open((folder + "\\missing\\file.out").c_str()), nullptr);
    }
    // The last pass left a compressed file, yet the stream isn't binary: OpenIStream opens for
    // text whatever the file holds.
    std::unique_ptr<CIStream> text = OpenIStream((folder + "\\FILE.OUT").c_str());
    ASSERT_NE(text, nullptr) << "the path's letter case does not matter";
    EXPECT_EQ(text->IsBinary(), 0);
    EXPECT_EQ(OpenIStream((folder + "\\none").c_str()), nullptr);
}

} // namespace
} // namespace core_test
