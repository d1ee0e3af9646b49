// The demo-data generator as the build runs it: two runs give the same
// bytes, the staged demo folder holds them, and the outputs read back with
// the engine's own readers (image layer, charset lexer, the sound streams'
// WAVE layout, vorbisfile). Bad lists fail naming their line.
#include "foundation/io/byte_order.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "platform/image/image_file.h"
#include "platform/image/pixel_convert.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

// POSIX leaves this declaration to the program; RunGenerator passes it on so that the child
// inherits the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using t_bytes = std::vector<uint8_t>;
using t_tree = std::map<std::string, t_bytes>;  // path inside the folder -> contents

// mkdtemp replaces the trailing XXXXXX in place, hence the writable string. An empty result means
// failure, which SetUpTestSuite turns into a fatal one.
std::string MakeTempDir()
{
    std::string pattern = (fs::temp_directory_path() / "demo_gen_XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

t_bytes ReadBytes(const fs::path& path)
{
    // A file that cannot be opened reads as empty, so a caller that must tell missing from empty
    // has to check existence first.
    std::ifstream in(path, std::ios::binary);
    return t_bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

t_tree ReadTree(const fs::path& root)
{
    t_tree tree;
    // Folders themselves are not recorded, so two trees that differ only in empty folders compare
    // equal.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            tree[fs::relative(entry.path(), root).string()] = ReadBytes(entry.path());
    return tree;
}

std::string Upper(std::string text)
{
    // toupper is undefined for negative values other than EOF, so a plain char has to go through
    // unsigned char first.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Runs the generator (no shell) with its error output in a file; its exit status, -1 when it did not run.
int RunGenerator(const std::string& list, const std::string& out, const std::string& errors_file,
                 std::string* errors)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child's descriptor 2 is redirected. O_TRUNC matters where runs share a log, as the
    // bad lists do: otherwise the tail of an earlier, longer message could satisfy a later check.
    posix_spawn_file_actions_addopen(&actions, 2, errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {DEMO_GEN_PROGRAM, list.c_str(), out.c_str(), nullptr};
    pid_t pid = 0;
    int status = -1;
    const bool spawned =
        posix_spawn(&pid, DEMO_GEN_PROGRAM, &actions, nullptr, const_cast<char**>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // waitpid runs only after a successful spawn, since pid means nothing before that. A generator
    // killed by a signal also ends here with -1, and errors is left untouched.
    if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    // The log is read only once the child has exited, so it holds everything the child wrote.
    const t_bytes text = ReadBytes(errors_file);
    errors->assign(text.begin(), text.end());
    return WEXITSTATUS(status);
}

// One generator run over the committed list, shared by the tests, made when
// a test first asks for it (the bad lists need none).
class DemoGenerator : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_temp = MakeTempDir();
        ASSERT_FALSE(s_temp.empty());
    }
    // Runs the generator at most once per program run and hands out the cached tree, so the tests
    // that need only its output do not pay for it again.
    static const t_tree& First()
    {
        if (!s_first_run) {
            // Set before the run, not after it: a failing generator is reported once, and later
            // callers get the empty tree instead of starting it again.
            s_first_run = true;
            std::string errors;
            const int status = RunGenerator(DEMO_GEN_LIST, s_temp + "/first", s_temp + "/first.log", &errors);
            EXPECT_EQ(status, 0) << errors;
            if (status == 0)
                s_first = ReadTree(s_temp + "/first");
        }
        return s_first;
    }
    static void TearDownTestSuite()
    {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        fs::remove_all(s_temp, ignored);
    }

    // Returns a reference into the cached tree, or to a static empty vector when the path is
    // missing, so the bytes outlive the calling test. The failure is non-fatal because ASSERT
    // macros need a function returning void; the caller carries on with empty data.
    static const t_bytes& File(const char* path)
    {
        static const t_bytes none;
        auto found = First().find(path);
        EXPECT_NE(found, First().end()) << path << " was not generated";
        return found == First().end() ? none : found->second;
    }

    // The picture decoded as A8R8G8B8.
    static CImage Picture(const char* path)
    {
        const t_bytes& bytes = File(path);
        CImage decoded, argb;
        EXPECT_TRUE(LoadImageFromMemory(bytes.data(), bytes.size(), 0, &decoded)) << path;
        // When decoding fails the conversion is skipped and an empty image goes back, so callers
        // that read pixels should check IsEmpty first.
        if (!decoded.IsEmpty()) {
            EXPECT_TRUE(ConvertImage(decoded, D3DFMT_A8R8G8B8, false, &argb)) << path;
        }
        return argb;
    }

    static uint32_t Pixel(const CImage& picture, uint32_t x, uint32_t y)
    {
        // Reads the first level of the first face. Rows are pitch bytes apart, which need not
        // equal width * 4, and memcpy avoids an unaligned read. Alpha ends up in the top byte,
        // hence the >> 24 in the tests. Coordinates are not checked against the size.
        const t_image_level& level = picture.Level(0, 0);
        uint32_t value;
        std::memcpy(&value, level.data.data() + level.pitch * y + x * 4, 4);
        return value;
    }

    static std::string s_temp;
    static bool s_first_run;
    static t_tree s_first;
};

std::string DemoGenerator::s_temp;
bool DemoGenerator::s_first_run = false;
t_tree DemoGenerator::s_first;

TEST_F(DemoGenerator, TwoRunsWriteTheSameBytesAndTheStagedFolderHoldsThem)
{
    const t_tree& first = First();
    std::string errors;
    // The second run writes to a folder of its own, so nothing left by the first can hide a file
    // it failed to write.
    ASSERT_EQ(RunGenerator(DEMO_GEN_LIST, s_temp + "/second", s_temp + "/second.log", &errors), 0) << errors;
    const t_tree second = ReadTree(s_temp + "/second");
    // Equal counts, together with the lookup of each first path in the second tree below, prove
    // that both runs wrote the same set of paths.
    ASSERT_EQ(first.size(), second.size());
    size_t total = 0;
    for (const auto& [path, bytes] : first) {
        ASSERT_TRUE(second.count(path)) << path;
        EXPECT_TRUE(bytes == second.at(path)) << path << " differs between two runs";
        total += bytes.size();
    }
    // 2u << 20 is 2097152 bytes, or 2 MiB, summed over the files of one run.
    EXPECT_LT(total, 2u << 20) << "the generated demo data should stay small";

    // The build's staging keeps the generated files beside data/ (a re-stage
    // must not drop them), and data/ commits none of them under another case.
    // A text model is staged as the bake leaves it: its .mdl_bin alone.
    for (const auto& [path, bytes] : first) {
        const fs::path staged = fs::path(DEMO_STAGED_DIR) / path;
        // For a generated a.mdl the staged folder must hold a.mdl_bin and no a.mdl; the baked
        // bytes are not compared, as the generator did not write them.
        if (staged.extension() == ".mdl") {
            EXPECT_FALSE(fs::exists(staged)) << staged << " should have been baked";
            EXPECT_TRUE(fs::exists(staged.string() + "_bin")) << staged << " has no .mdl_bin in the staged folder";
            continue;
        }
        ASSERT_TRUE(fs::exists(staged)) << staged << " is missing from the staged demo folder";
        EXPECT_TRUE(ReadBytes(staged) == bytes) << staged << " is stale";
    }
    // Both sides are compared in upper case, so data/Textures/a.tga would clash with a generated
    // DATA/TEXTURES/A.TGA even where the file system keeps the two apart.
    std::set<std::string> generated;
    for (const auto& [path, bytes] : first)
        generated.insert(Upper(path));
    for (const auto& [path, bytes] : ReadTree(fs::path(CORVANE_SOURCE_DIR) / "data"))
        EXPECT_FALSE(generated.count(Upper(path))) << "data/" << path << " is generated too";
}

TEST_F(DemoGenerator, PicturesDecodeWithTheImageLayerAtTheirSizes)
{
    struct t_case {
        const char* path;
        uint32_t width, height;
    };
    const t_case cases[] = {
        {"DATA/TEXTURES/font_english.tga", 256, 256},     {"DATA/TEXTURES/white.tga", 8, 8},
        {"DATA/TEXTURES/dummy.tga", 64, 64},              {"DATA/TEXTURES/SYSTEM/invalid_texture.jpg", 64, 64},
        {"DATA/TEXTURES/CURSORS/cursor_default.tga", 32, 32}, {"DATA/TEXTURES/loading_bar.tga", 256, 32},
        {"DATA/TEXTURES/GUI/menu_background.tga", 256, 256}, {"DATA/TEXTURES/GUI/menu_point.tga", 128, 32},
        {"splash.bmp", 320, 160},                          {"launcher.bmp", 276, 256},
        {"icon.bmp", 32, 32},                              {"DATA/TEXTURES/FUNCS/water_bump.dds", 64, 64},
        {"DATA/TEXTURES/system_overdraw.jpg", 256, 32},
    };
    // An undecodable picture ends the test here, before its size is asked for.
    for (const t_case& c : cases) {
        CImage picture = Picture(c.path);
        ASSERT_FALSE(picture.IsEmpty()) << c.path;
        EXPECT_EQ(picture.GetWidth(), c.width) << c.path;
        EXPECT_EQ(picture.GetHeight(), c.height) << c.path;
    }

    // The renderer's cube maps have six flat faces.
    for (const char* path : {"DATA/TEXTURES/SYSTEM/env.dds", "DATA/TEXTURES/SYSTEM/normalizercubemap.dds"}) {
        CImage cube = Picture(path);
        EXPECT_EQ(cube.GetFaceCount(), 6u) << path;
        EXPECT_EQ(cube.GetWidth(), 32u) << path;
    }
    EXPECT_EQ(Pixel(Picture("DATA/TEXTURES/SYSTEM/normalizercubemap.dds"), 5, 5), 0xFF8080FFu);

    // The splash's transparent colour surrounds it; its inside is another colour.
    CImage splash = Picture("splash.bmp");
    // The four corners of the 320 x 160 picture: the last column is 319 and the last row 159.
    for (auto [x, y] : {std::pair{0u, 0u}, {319u, 0u}, {0u, 159u}, {319u, 159u}})
        EXPECT_EQ(Pixel(splash, x, y), 0xFF808080u) << x << "," << y;
    // The mask drops alpha, so a pixel that differs from the surround in alpha alone would still
    // fail.
    EXPECT_NE(Pixel(splash, 20, 20) & 0xFFFFFF, 0x808080u);

    // The cursor's hot spot is its tip; around the arrow it is transparent.
    CImage cursor = Picture("DATA/TEXTURES/CURSORS/cursor_default.tga");
    EXPECT_EQ(Pixel(cursor, 0, 0) >> 24, 0xFFu);
    EXPECT_EQ(Pixel(cursor, 31, 0) >> 24, 0u);
    EXPECT_EQ(Pixel(cursor, 31, 31) >> 24, 0u);

    // The HUD's weapon silhouettes: flat inside their outline, transparent around it.
    for (const auto& [path, fill] : {std::pair{"DATA/TEXTURES/GUI/hud_icon_pistol_mini.tga", 0xFFE09030u},
                                     std::pair{"DATA/TEXTURES/GUI/hud_icon_smg.tga", 0xFFFFFFFFu}}) {
        CImage icon = Picture(path);
        ASSERT_EQ(icon.GetWidth(), 64u) << path;
        EXPECT_EQ(Pixel(icon, 40, 8), fill) << path << ": the barrel";
        EXPECT_EQ(Pixel(icon, 63, 31) >> 24, 0u) << path;
        EXPECT_EQ(Pixel(icon, 0, 0) >> 24, 0u) << path;
    }

    // The dialog background is one flat colour inside its frame, which colour probes rely on.
    CImage background = Picture("DATA/TEXTURES/GUI/menu_background.tga");
    // Columns and rows 16 to 239 leave a band of 16 pixels on each side of the 256 x 256 picture
    // for the frame. ASSERT stops at the first wrong pixel instead of reporting up to 50176 of
    // them.
    for (uint32_t y = 16; y < 240; ++y)
        for (uint32_t x = 16; x < 240; ++x)
            ASSERT_EQ(Pixel(background, x, y), 0xFF31456Bu) << x << "," << y;
    EXPECT_EQ(Pixel(background, 0, 0), 0xFFD6A24Au);
}

TEST_F(DemoGenerator, FontCharsetDescribesItsAtlasForTheEnginesLexer)
{
    // The source is pointed at bytes held by the cached tree, which stays alive for as long as the
    // lexer reads.
    const t_bytes& tab = File("DATA/FONTS/font_english.tab");
    CSourceMem source;
    source.SetData(tab.data(), tab.size());
    CTextLexer lexer(CTextLexer::BASIC);
    lexer.SetSource(&source);
    CToken count = lexer.NextToken();
    ASSERT_EQ(count.kind, TK_INTEGER);
    // The table opens with its glyph count; 95 is the number of printable ASCII characters, codes
    // 32 to 126.
    EXPECT_EQ(count.value.i, 95);

    struct t_rect {
        int code;
        double advance, u0, v0, u1, v1;
    };
    std::vector<t_rect> glyphs;
    // Each record is a code followed by five numbers. The end of the file is accepted only where a
    // code would start; inside a record it fails the number check below.
    for (CToken code = lexer.NextToken(); code.kind != TK_EOF; code = lexer.NextToken()) {
        ASSERT_EQ(code.kind, TK_INTEGER);
        t_rect glyph{code.value.i, 0, 0, 0, 0, 0};
        // The order of these pointers is the order of the numbers in the file. Integers are
        // accepted as well as reals, since an edge at 0 or 1 may be written without a fraction.
        for (double* field : {&glyph.advance, &glyph.u0, &glyph.v0, &glyph.u1, &glyph.v1}) {
            CToken number = lexer.NextToken();
            ASSERT_TRUE(number.kind == TK_INTEGER || number.kind == TK_REAL) << "glyph " << glyph.code;
            *field = number.Number();
        }
        glyphs.push_back(glyph);
    }
    ASSERT_EQ(glyphs.size(), 95u);

    CImage atlas = Picture("DATA/TEXTURES/font_english.tga");
    ASSERT_FALSE(atlas.IsEmpty());
    // One flag per atlas pixel, set while walking the glyph rectangles; the final loop then
    // demands that every pixel left unset is transparent.
    std::vector<bool> covered(256 * 256, false);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const t_rect& g = glyphs[i];
        // Codes must run without gaps in file order: entry 0 is the space, 32, and entry 94 is
        // 126.
        EXPECT_EQ(g.code, 32 + static_cast<int>(i));
        // Fatal because the code below depends on it: v0 < v1 keeps the proportion from dividing
        // by zero, and edges within 0 to 1 keep the pixel loops inside the atlas.
        ASSERT_TRUE(0 <= g.u0 && g.u0 < g.u1 && g.u1 <= 1 && 0 <= g.v0 && g.v0 < g.v1 && g.v1 <= 1) << g.code;
        // The advance is the glyph's width at a height of 1, so quads keep the atlas's proportions.
        EXPECT_DOUBLE_EQ(g.advance, (g.u1 - g.u0) / (g.v1 - g.v0)) << g.code;
        int lit = 0;
        // Texture coordinates scale by the atlas size with the far edge excluded: v from 0.125 to
        // 0.25 covers rows 32 to 63, and an edge of 1 stops at row 255.
        for (int y = static_cast<int>(g.v0 * 256); y < static_cast<int>(g.v1 * 256); ++y)
            for (int x = static_cast<int>(g.u0 * 256); x < static_cast<int>(g.u1 * 256); ++x) {
                covered[y * 256 + x] = true;
                lit += (Pixel(atlas, x, y) >> 24) != 0;
            }
        // Holds in both directions: the space must be blank and every other glyph must light at
        // least one pixel.
        EXPECT_EQ(lit == 0, g.code == ' ') << "glyph " << g.code << " has " << lit << " lit pixels";
    }
    // No glyph reaches past its rectangle (a cut-off glyph would lose those pixels on screen).
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x)
            if (!covered[y * 256 + x]) {
                ASSERT_EQ(Pixel(atlas, x, y) >> 24, 0u) << "lit pixel outside every glyph at " << x << "," << y;
            }
}

// Neither this nor U16 checks bounds; the wave test asserts that the file is longer than its
// 44-byte header before using them.
uint32_t U32(const t_bytes& b, size_t at)
{
    return LoadU32(b.data() + at);
}

uint16_t U16(const t_bytes& b, size_t at)
{
    return LoadU16(b.data() + at);
}

TEST_F(DemoGenerator, WavesHaveTheSoundStreamsHeaderLayout)
{
    for (const char* path : {"DATA/SOUNDS/UI/click.wav", "DATA/SOUNDS/FX/impact_01.wav",
                             "DATA/SOUNDS/FX/impact_02.wav", "DATA/SOUNDS/FX/alert.wav"}) {
        SCOPED_TRACE(path);
        const t_bytes& wav = File(path);
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        // A RIFF size leaves out the 4-byte tag and the size field itself, hence the 8.
        EXPECT_EQ(U32(wav, 4), wav.size() - 8);
        EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(U32(wav, 16), 16u);
        EXPECT_EQ(U16(wav, 20), 1) << "PCM";
        EXPECT_EQ(U16(wav, 22), 1) << "mono";
        EXPECT_EQ(U32(wav, 24), 22050u);
        // Bytes per second: 22050 samples of one channel at 2 bytes each.
        EXPECT_EQ(U32(wav, 28), 44100u);
        // Bytes per sample frame: one channel of 16 bits.
        EXPECT_EQ(U16(wav, 32), 2);
        EXPECT_EQ(U16(wav, 34), 16);
        EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
        // The samples must fill the rest of the file after the 44-byte header, so no further chunk
        // may follow them.
        EXPECT_EQ(U32(wav, 40), wav.size() - 44);
        // Half a second at 44100 bytes per second, so fewer than 22050 bytes of samples.
        EXPECT_LT(U32(wav, 40) / 44100.0, 0.5) << "seconds";
        int peak = 0;
        // The cast brings back the sign of the sample. abs then works on an int, so -32768 becomes
        // 32768 without overflow.
        for (size_t at = 44; at + 1 < wav.size(); at += 2)
            peak = std::max(peak, std::abs(static_cast<int16_t>(U16(wav, at))));
        EXPECT_GT(peak, 8000) << "audible";
    }
}

// vorbisfile reading an Ogg file held in memory.
struct t_memory_file {
    // Borrowed from the cached tree; at is the read position and stays between 0 and the size.
    const t_bytes* bytes;
    size_t at;
};

// Follows fread: the answer counts whole items, not bytes, and 0 at the end of the data means end
// of file.
size_t ReadMemory(void* buffer, size_t size, size_t count, void* source)
{
    auto* file = static_cast<t_memory_file*>(source);
    // The subtraction cannot wrap, because reads stop at the end and SeekMemory refuses positions
    // beyond it.
    const size_t n = std::min(size * count, file->bytes->size() - file->at);
    std::memcpy(buffer, file->bytes->data() + file->at, n);
    file->at += n;
    return size ? n / size : 0;
}

// Follows fseek: 0 on success, -1 for a target outside the file, which leaves the position as it
// was. The end itself is allowed, because vorbisfile finds the length by seeking there and asking
// TellMemory: in a 100-byte file, offset 0 from SEEK_END gives 100.
int SeekMemory(void* source, ogg_int64_t offset, int whence)
{
    auto* file = static_cast<t_memory_file*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(file->at)
                                                                         : ogg_int64_t(file->bytes->size());
    if (base + offset < 0 || base + offset > ogg_int64_t(file->bytes->size()))
        return -1;
    file->at = static_cast<size_t>(base + offset);
    return 0;
}

long TellMemory(void* source)
{
    return static_cast<long>(static_cast<t_memory_file*>(source)->at);
}

TEST_F(DemoGenerator, OggsOpenWithVorbisfileAtTheirLengthAndRate)
{
    struct t_case {
        const char* path;
        long samples;
    };
    for (const t_case& c : {t_case{"DATA/SOUNDS/AMBIENT/wind_loop.ogg", 22050},
                            t_case{"DATA/SOUNDS/MUSIC/menu.ogg", 44100},
                            t_case{"DATA/SOUNDS/DATA/MUSIC/menu_loop.ogg", 44100}}) {
        SCOPED_TRACE(c.path);
        t_memory_file file{&File(c.path), 0};
        OggVorbis_File vf;
        // The null and 0 say that no bytes were read ahead of the open. The close callback is null
        // because the memory belongs to the cached tree, so ov_clear frees only the decoder's own
        // state.
        ASSERT_EQ(ov_open_callbacks(&file, &vf, nullptr, 0, {ReadMemory, SeekMemory, nullptr, TellMemory}), 0);
        EXPECT_EQ(ov_streams(&vf), 1);
        // For ov_info, -1 means the current logical stream; for ov_pcm_total below it means the
        // whole file.
        vorbis_info* info = ov_info(&vf, -1);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->rate, 22050);
        EXPECT_EQ(info->channels, 1);
        EXPECT_EQ(ov_pcm_total(&vf, -1), c.samples);
        char buffer[4096];
        long total = 0, got = 0;
        int peak = 0, section = 0;
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. One call may return
        // less than the buffer holds, so the loop goes on until 0 at the end or a negative error.
        while ((got = ov_read(&vf, buffer, sizeof(buffer), 0, 2, 1, &section)) > 0) {
            for (long at = 0; at + 1 < got; at += 2) {
                int16_t sample;
                std::memcpy(&sample, buffer + at, 2);
                peak = std::max(peak, std::abs(int(sample)));
            }
            total += got;
        }
        // Tells a normal end from an error code, which would also have left the loop.
        EXPECT_EQ(got, 0) << "decoding ends cleanly";
        // Two bytes per mono sample: 22050 samples must decode to 44100 bytes. This checks the
        // data itself, where ov_pcm_total relies on the positions stored in the file.
        EXPECT_EQ(total, c.samples * 2);
        EXPECT_GT(peak, 8000) << "audible";
        ov_clear(&vf);
    }
}

TEST_F(DemoGenerator, BadListsFailNamingTheOutputAndLine)
{
    struct t_case {
        const char* list;
        const char* message;
    };
    const t_case cases[] = {
        {"# fine\nA\\x.wav tone\nB\\y.wav hum\n", "line 3: B\\y.wav: no recipe \"hum\""},
        {"x.wav tone hz=440 volumen=1\n", "takes no parameter \"volumen\""},
        {"x.wav tone hz=loud\n", "hz=\"loud\" is not an integer in range"},
        {"x.wav tone hz=5\n", "hz=\"5\" is not an integer in range"},
        {"x.tga tone\n", "makes nothing a \".tga\" file stores"},
        {"x.png panel\n", "makes nothing a \".png\" file stores"},
        {"x.bmp panel size=8x8 border_px=4\n", "margin and border leave no inside"},
        {"x.bmp panel colour=12345\n", "is not a colour"},
        {"x.bmp panel title=\"two words\" title_scale=9\n", "the title does not fit"},
        {"x.tga silhouette shape=rifle\n", "shape is neither pistol nor smg"},
        {"DATA\\..\\..\\x.wav tone\n", "may not hold empty, \".\" or \"..\" components"},
        {"/tmp/x.wav tone\n", "must be relative to the demo folder"},
        {"a\\X.wav tone\nA\\x.WAV tone\n", ":2: \"A\\x.WAV\" is listed twice"},
        {"x.wav\n", "names no recipe"},
        {"x.wav tone hz\n", "is no name=value parameter"},
    };
    const std::string list = s_temp + "/bad.txt";
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.list);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the list before the generator opens it.
        std::ofstream(list, std::ios::binary | std::ios::trunc) << c.list;
        std::string errors;
        // Exactly 1 is the generator's own refusal; a crash or a failed start would give -1 and
        // must not pass for one.
        EXPECT_EQ(RunGenerator(list, s_temp + "/bad", s_temp + "/bad.log", &errors), 1);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
}

}  // namespace
