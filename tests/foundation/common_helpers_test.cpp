/*
 * Checks text and path helpers, a waveform evaluator, gradient noise and a pool of linked lists.
 * The text and path tests compare fixed inputs with expected results, refused inputs included,
 * while the noise test recomputes the expected value from the global tables. In the list tests one
 * pool supplies both the heads and the entries of several lists, all addressed by index. Freed
 * entries go to a free chain that is used before the pool grows, and each head has its own
 * iteration cursor.
 */
#include "foundation/common/path_helpers.h"
#include "foundation/common/path_text.h"
#include "foundation/common/text_helpers.h"
#include "foundation/strings/crc32.h"
#include "foundation/util/hyper_list.h"
#include "foundation/util/noise.h"
#include "fs_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

TEST(TextHelpers, NameChecksAndCase)
{
    // Zero has no bit set and does not count as a power of two; 0x80000000 is the highest single
    // bit of 32.
    EXPECT_FALSE(IsPowerOfTwo(0));
    EXPECT_TRUE(IsPowerOfTwo(1));
    EXPECT_TRUE(IsPowerOfTwo(0x80000000u));
    EXPECT_FALSE(IsPowerOfTwo(6));
    EXPECT_TRUE(IsValidPathText("Data\\Level 2\\map_01.txt"));
    EXPECT_TRUE(IsValidPathText(""));
    EXPECT_FALSE(IsValidPathText("my-map"));
    // Empty text is valid, but a null pointer is refused.
    EXPECT_FALSE(IsValidPathText(nullptr));
    EXPECT_TRUE(IsCleanPath("DATA\\MAPS"));
    // The accepted form has single backslashes; a forward slash or a doubled separator fails.
    EXPECT_FALSE(IsCleanPath("DATA/MAPS"));
    EXPECT_FALSE(IsCleanPath("DATA\\\\MAPS"));
    char text[] = "Mixed_Case.9";
    char copy[sizeof(text)];
    // StrUpperCopy gets no buffer size, so copy must be as long as text, terminator included. It
    // runs before StrUpper changes text in place, so its source still has mixed case.
    StrUpperCopy(text, copy);
    StrUpper(text);
    EXPECT_STREQ(text, "MIXED_CASE.9");
    EXPECT_STREQ(copy, "MIXED_CASE.9");
    EXPECT_TRUE(IsCharAlpha('q'));
    EXPECT_FALSE(IsDigitChar('a'));
    EXPECT_TRUE(StrStartsWith("Prefix", "Pre"));
    EXPECT_FALSE(StrStartsWith("Prefix", "pre"));
    EXPECT_TRUE(StrStartsWithNoCase("Prefix", "pRE"));
    // The text ends before the prefix does, which must count as no match.
    EXPECT_FALSE(StrStartsWithNoCase("Pr", "pre"));
}

TEST(TextHelpers, DollarsSplitsAndJoins)
{
    // The suffix begins after the first dollar, so a later one stays part of it.
    EXPECT_STREQ(FindDollarSuffix("gun$silver$x"), "silver$x");
    EXPECT_EQ(FindDollarSuffix("gun"), nullptr);
    // Four bytes hold "gun" and its terminator; "guns" would need five and is refused.
    char buffer[4];
    EXPECT_TRUE(CopyUntilDollar("gun$x", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "gun");
    EXPECT_FALSE(CopyUntilDollar("guns$x", buffer, sizeof(buffer)));

    // Three buffers of four bytes lie one after another. SplitString gets the first one, plus the
    // item size 4 and the item limit 3.
    char items[3][4];
    int count = 0;
    EXPECT_TRUE(SplitString("a,bcd,", items[0], ',', 4, 3, &count)) << "an empty last item counts";
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(items[1], "bcd");
    EXPECT_STREQ(items[2], "");
    EXPECT_FALSE(SplitString("a,bcde", items[0], ',', 4, 3, &count)) << "an item too long";
    EXPECT_FALSE(SplitString("a,b,c,d", items[0], ',', 4, 3, &count)) << "more items than buffers";

    std::vector<std::string> list;
    EXPECT_TRUE(SplitToStringList("x y  z", list, ' '));
    // Two separators in a row give an empty item; they are not merged.
    EXPECT_EQ(list, (std::vector<std::string>{"x", "y", "", "z"}));
    // 2049 characters are refused. The joins below still use the four items of the earlier split,
    // so the refused call must leave the list alone.
    EXPECT_FALSE(SplitToStringList(std::string(2049, 'l').c_str(), list, ' '));
    // The old content must be replaced on success and cleared on failure, not appended to.
    std::string joined = "stale";
    EXPECT_TRUE(JoinStrings(list, 1, 3, '.', joined));
    EXPECT_EQ(joined, "y..z");
    EXPECT_FALSE(JoinStrings(list, 0, 5, '.', joined));
    EXPECT_EQ(joined, "");

    // A closing quote is removed only when the text also opens with one, so a quote at the end of
    // plain text stays. A lone quote gives an empty string.
    for (auto [in, out] : {std::pair{"\"quoted\"", "quoted"}, {"\"open", "open"}, {"plain\"", "plain\""}, {"\"", ""}}) {
        // The caller owns the returned array and must release it with delete[], which
        // unique_ptr<char[]> does.
        std::unique_ptr<char[]> unquoted(UnquoteString(in));
        EXPECT_STREQ(unquoted.get(), out) << in;
    }

    char small[4];
    size_t copied = 0;
    EXPECT_TRUE(StrCopyCount(small, "abc", sizeof(small), &copied));
    // The count includes the terminator: three characters and one zero byte.
    EXPECT_EQ(copied, 4u);
    EXPECT_FALSE(StrCopyCount(small, "abcd", sizeof(small), &copied));
}

TEST(TextHelpers, TrailingNumbers)
{
    // A leading zero makes the number octal: "010" gives 8, and "09" is refused because 9 is no
    // octal digit. A text that is all digits has no name left and is refused too.
    struct {
        const char* text;
        bool ok;
        const char* name;
        int number;
    } cases[] = {{"Door12", true, "Door", 12}, {"Door0", true, "Door", 0},  {"Door010", true, "Door", 8},
                 {"Door09", false, "", 0},     {"1234", false, "", 0},      {"Door", false, "", 0},
                 {"", false, "", 0}};
    for (const auto& c : cases) {
        std::string name;
        int32_t number = -1;
        EXPECT_EQ(SplitTrailingNumber(c.text, name, number), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(number, c.number);
        }
    }
}

TEST(PathHelpers, PartsOfWindowsPaths)
{
    EXPECT_EQ(PathGetExt("C:\\Data\\Face.Tga"), ".Tga");
    // The dot belongs to a folder, so the file has no extension.
    EXPECT_EQ(PathGetExt("C:\\Data.v2\\Readme"), "");
    EXPECT_EQ(PathGetDir("C:\\Data\\Maps\\level.scn"), "C:\\Data\\Maps\\");
    EXPECT_EQ(PathGetDir("level.scn"), "");
    EXPECT_EQ(PathGetFileName("D:\\x\\level.scn", true), "level.scn");
    EXPECT_EQ(PathGetFileName("D:\\x\\level.scn", false), "level");
    char path[32] = "C:\\Data\\face.tga";
    EXPECT_TRUE(PathReplaceExt(path, sizeof(path), ".dds"));
    EXPECT_STREQ(path, "C:\\Data\\face.dds");
    // The new path needs 17 bytes with its terminator. With a size of 10 the call fails and must
    // leave the path as it was.
    EXPECT_FALSE(PathReplaceExt(path, 10, ".dds"));
    EXPECT_STREQ(path, "C:\\Data\\face.dds");
    // The base folder matches without regard to case. The result has no leading separator, keeps
    // the trailing one and drops the file name.
    EXPECT_EQ(RelativeDir("C:\\Game\\Data\\Maps\\a.scn", "c:\\game"), "Data\\Maps\\");
    EXPECT_EQ(RelativeDir("C:\\Other\\a.scn", "C:\\Game"), "");
    // Both normalised; with the pattern, the CRC of the path from the pattern on, else the file
    // name's and the extension's whatever the folder.
    EXPECT_EQ(PathHash("c:/game//data\\a.tga", "GAME"), NameCrc("GAME\\DATA\\A.TGA"));
    EXPECT_EQ(PathHash("c:\\elsewhere\\a.tga", "GAME"), NameCrc("A") ^ NameCrc(".TGA"));
    // The pattern spans two folders, so it is found only once the mixed slashes and the case have
    // been normalised.
    EXPECT_EQ(PathHash("Mods\\data/textures\\Brick.tga", "DATA\\TEXTURES"), NameCrc("DATA\\TEXTURES\\BRICK.TGA"));
    EXPECT_EQ(PathHash("other\\brick.tga", "DATA\\TEXTURES"), PathHash("x:\\brick.TGA", "DATA\\TEXTURES"));
}

TEST(PathHelpers, ReplaceExtensionKeepsDriveFolderAndName)
{
    // The last dot counts only in the last path component: "C:\Data.v2\Readme" gets the extension
    // appended, while "d.e.f" loses just ".f". In ".tga" the whole name is extension, and a bare
    // drive or folder gets a file name made of the extension alone.
    const struct {
        const char* path;
        const char* replaced;
    } kCases[] = {
        {"DATA\\TEXTURES\\brick.tga", "DATA\\TEXTURES\\brick.cfg"}, {"C:\\Data.v2\\Readme", "C:\\Data.v2\\Readme.cfg"},
        {"a/b.c/d.e.f", "a/b.c/d.e.cfg"}, {"C:face.tga", "C:face.cfg"}, {"C:", "C:.cfg"}, {".tga", ".cfg"},
        {"dir\\", "dir\\.cfg"}, {"", ".cfg"}, {"x.", "x.cfg"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ReplaceExtension(c.path, ".cfg"), c.replaced) << c.path;
        const t_path_parts parts = SplitPath(c.path);
        // Ties the two helpers together: joining the parts from SplitPath around the new extension
        // must give the same path.
        EXPECT_EQ(ReplaceExtension(c.path, ".cfg"), parts.drive + parts.dir + parts.name + ".cfg") << c.path;
    }
}

TEST(PathHelpers, Wildcards)
{
    // A star also matches nothing, a question mark needs exactly one character, and the pattern
    // must cover the whole text, which is why "FACE.TGAX" fails.
    struct {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {{"*.TGA", "FACE.TGA", true}, {"*.TGA", "FACE.TGAX", false}, {"?", "", false},
                 {"?", "A", true},            {"F*E.*", "FACE.TGA", true}, {"*", "", true},
                 {"DATA\\*\\?.DDS", "DATA\\MAPS\\A.DDS", true}};
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST(PathHelpers, FilesAndSmallWriters)
{
    fixture::TempDir dir;
    std::string path = dir / "bytes.bin";
    EXPECT_FALSE(FileExists(path.c_str()));
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Wider values keep their low bits: 0x1234 is written as the byte 0x34. The 16-bit value goes
    // out low byte first, as 0xCD then 0xAB.
    EXPECT_TRUE(FileWriteU8(file, 0x1234));
    EXPECT_TRUE(FileWriteU16(file, 0xABCD));
    fclose(file);
    EXPECT_TRUE(FileExists(path.c_str()));
    EXPECT_EQ(fixture::ReadHostFile(path), std::string("\x34\xCD\xAB", 3));
}

TEST(Waveform, ModesAndDegenerateCycles)
{
    // The ramp runs for 1 and pauses for 1, so it repeats every 2: time 1.5 falls in the pause,
    // and both 2.25 and -1.75 land at 0.25 of a cycle.
    t_waveform ramp{1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(EvalWaveform(0.5f, ramp, WAVE_RAMP_UP), 0.5f);
    EXPECT_FLOAT_EQ(EvalWaveform(1.5f, ramp, WAVE_RAMP_UP), 0.0f);
    EXPECT_FLOAT_EQ(EvalWaveform(2.25f, ramp, WAVE_RAMP_UP), 0.25f) << "the next cycle";
    EXPECT_FLOAT_EQ(EvalWaveform(-1.75f, ramp, WAVE_RAMP_UP), 0.25f) << "before zero";
    EXPECT_FLOAT_EQ(EvalWaveform(0.25f, ramp, WAVE_RAMP_DOWN), 0.75f);
    EXPECT_FLOAT_EQ(EvalWaveform(0.25f, ramp, WAVE_PULSE), 1.0f);
    EXPECT_FLOAT_EQ(EvalWaveform(1.25f, ramp, WAVE_PULSE), 0.0f);
    t_waveform sine{2.0f, 4.0f, 0.0f, 1.0f, 0.0f};
    // Time 1 is a quarter of the cycle of 4, where the sine is 1: base 1 plus amplitude 2 gives 3.
    EXPECT_NEAR(EvalWaveform(1.0f, sine, WAVE_SINE), 3.0f, 1e-5f);
    // An unknown mode gives 0, not the base of 1.
    EXPECT_EQ(EvalWaveform(1.0f, sine, 9), 0.0f);
    // A falling ramp without a pause and a cycle of 0 give the value afterwards: the base.
    t_waveform no_pause{1.0f, 1.0f, 0.0f, 5.0f, 0.0f};
    EXPECT_EQ(EvalWaveform(0.25f, no_pause, WAVE_RAMP_DOWN), 5.0f);
    // With no running time there is nothing to divide the phase by, and with no pause either the
    // whole period is 0. Each mode must still return the base of 5, also for negative times.
    t_waveform no_cycle{1.0f, 0.0f, 0.0f, 5.0f, 0.0f};
    t_waveform no_period{1.0f, 0.0f, 1.0f, 5.0f, 0.0f};
    for (int mode : {WAVE_RAMP_UP, WAVE_RAMP_DOWN, WAVE_PULSE}) {
        for (float t : {-0.5f, 0.0f, 0.25f, 3.0f}) {
            EXPECT_EQ(EvalWaveform(t, no_cycle, mode), 5.0f) << mode;
            EXPECT_EQ(EvalWaveform(t, no_period, mode), 5.0f) << mode;
        }
    }
    // Noise stays within its range and the step takes one of its two values.
    t_waveform noise{1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    for (float t = -10.0f; t < 10.0f; t += 0.37f) {
        float v = EvalWaveform(t, noise, WAVE_NOISE);
        EXPECT_TRUE(v >= -0.01f && v <= 1.01f) << t;
        float step = EvalWaveform(t, noise, WAVE_NOISE_STEP);
        EXPECT_TRUE(step == 0.0f || step == 1.0f);
    }
}

TEST(Noise, TablesArePermutationsWithNormalisedGradientsAndRepeatedHeads)
{
    // Counting how often each value occurs shows a permutation: all 256 counts must be exactly 1.
    std::vector<int> seen(256);
    for (int i = 0; i < 256; ++i)
        ++seen[size_t(g_noise3d.perm[i])];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);
    // The first 258 entries are repeated from index 256 on, so a lookup one past a cell needs no
    // wrapping: for cell 255, perm[256] equals perm[0].
    for (int i = 0; i < 258; ++i) {
        EXPECT_EQ(g_noise1d.perm[256 + i], g_noise1d.perm[i]);
        EXPECT_EQ(g_noise2d.grad[256 + i][1], g_noise2d.grad[i][1]);
    }
    for (int i = 0; i < 256; ++i) {
        const float* g = g_noise3d.grad[i];
        EXPECT_NEAR(std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]), 1.0f, 1e-4f);
        // A one-component gradient is -1 or 1 (0 only when the draw gave exactly 0).
        EXPECT_TRUE(std::fabs(g_noise1d.grad[i]) == 1.0f || g_noise1d.grad[i] == 0.0f);
    }
    // At whole cells the noise is 0.
    EXPECT_EQ(Noise1D(3.0f), 0.0f);
    // The cell is floor(x) & 255 with the fraction x - floor(x), also far from 0 and below -4096.
    for (const float x : {0.3f, 1000.3f, -5000.7f, -0.25f}) {
        const float cell = std::floor(x);
        // Masking the signed integer also wraps negative cells into the table. For -0.25 the floor
        // is -1, which gives cell 255 with fraction 0.75; -5000.7 gives cell 119 with fraction
        // 0.3.
        const int i = int(int64_t(cell) & 255);
        const float f = x - cell;
        // Smooth weight that is 0 and 1 at the cell's ends with zero slope there, so neighbouring
        // cells join without a kink.
        const float s = f * f * (3.0f - 2.0f * f);
        const float a = g_noise1d.grad[g_noise1d.perm[i]] * f;
        // The right end of the cell lies one unit on, so its distance is f - 1 and is never
        // positive.
        const float b = g_noise1d.grad[g_noise1d.perm[i + 1]] * (f - 1.0f);
        EXPECT_FLOAT_EQ(Noise1D(x), a + (b - a) * s) << x;
        // Gradients of size 1 reach their peak in the middle of a cell: with 1 on the left and -1
        // on the right, both terms are 0.5 at f = 0.5.
        EXPECT_LE(std::fabs(Noise1D(x)), 0.5f) << x;
    }
    // A table from a fixed source is the same every time.
    static uint32_t state;
    state = 1;
    // The unsigned state wraps on overflow by definition. The shift and mask leave 31 bits, so the
    // int returned is not negative.
    auto source = [] { return int(((state = state * 1103515245u + 12345u) >> 1) & 0x7FFFFFFF); };
    auto a = std::make_unique<t_noise_table1d>(), b = std::make_unique<t_noise_table1d>();
    InitNoiseTable1D(*a, source);
    // Restarting from the same state replays the same draws for the second table.
    state = 1;
    InitNoiseTable1D(*b, source);
    EXPECT_EQ(memcmp(a.get(), b.get(), sizeof(t_noise_table1d)), 0);
}

TEST(HyperList, GrowthReuseAndInsertionOrder)
{
    CHyperList pool;
    CHyperListHandle<uintptr_t> list(pool);
    EXPECT_EQ(pool.GetCapacity(), 64);
    for (uintptr_t v = 1; v <= 3; ++v)
        list.Insert(v);
    std::vector<uintptr_t> order;
    for (bool more = list.IterBegin(); more; more = list.IterNext())
        order.push_back(list.Current());
    EXPECT_EQ(order, (std::vector<uintptr_t>{1, 2, 3}));
    // The cursor is back at -1 once an iteration has run to its end.
    EXPECT_EQ(pool.GetCursor(list.GetHead()), -1);

    // Unlinked entries come back before the pool grows.
    int32_t count = pool.GetCount();
    // The three values' entries are freed but the head stays, so the list can still be iterated.
    // Three allocations then use up the free chain exactly, leaving its head at -1.
    list.Unlink();
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_FALSE(list.IterBegin());
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(pool.AllocEntry(), count);
    EXPECT_EQ(pool.GetCount(), count);
    EXPECT_EQ(pool.GetFreeHead(), -1);

    while (pool.GetCount() < 64)
        pool.AllocEntry();
    EXPECT_EQ(pool.GetCapacity(), 64);
    pool.AllocEntry();
    EXPECT_EQ(pool.GetCapacity(), 128) << "the 65th entry doubles the pool";

    CHyperList20 wide;
    CHyperListHandle<t_hyper_value12> wide_list(wide);
    wide_list.Insert({{1, 2, 3}});
    ASSERT_TRUE(wide_list.IterBegin());
    EXPECT_EQ(wide_list.Current().words[2], 3u);
}

TEST(HyperList, FreeResetAndCopiesOfTheirOwnEntries)
{
    CHyperListT<int32_t> pool;
    const int32_t head = pool.NewHead();
    int32_t entries[3];
    // InsertAfter links the new entry right behind the head, but iteration follows the links the
    // other way, so values come out in the order they went in.
    for (int32_t v = 0; v < 3; ++v)
        entries[v] = pool.InsertAfter(head, 10 + v);
    pool.Free(entries[1]);
    // A freed entry carries -2 as its next link, which cannot be mistaken for an entry index.
    EXPECT_EQ(pool.Entry(entries[1]).next, -2);
    std::vector<int32_t> order;
    for (bool more = pool.IterBegin(head); more; more = pool.IterNext(head))
        order.push_back(pool.Entry(pool.GetCursor(head)).value);
    EXPECT_EQ(order, (std::vector<int32_t>{10, 12}));
    EXPECT_EQ(pool.AllocEntry(), entries[1]) << "a freed entry is handed out first";

    // A value copied from an entry of the pool itself while the array moves.
    const int32_t copies = pool.NewHead();
    // Fills the pool to its capacity so that the next insertion has to grow the array.
    while (pool.GetCount() < pool.GetCapacity())
        pool.AllocEntry();
    // The value passed lies inside the array that is about to move. It must be read before the old
    // storage goes away, or the copy would not be 10.
    const int32_t copy = pool.InsertAfter(copies, pool.Entry(entries[0]).value);
    EXPECT_EQ(pool.GetCapacity(), 128);
    EXPECT_EQ(pool.Entry(copy).value, 10);

    // Reset takes back every entry but keeps the storage, so the capacity stays at 128. Heads and
    // entry indices from before it no longer belong to their lists.
    pool.Reset();
    EXPECT_EQ(pool.GetCount(), 0);
    EXPECT_EQ(pool.NewHead(), 0) << "every entry is handed out again from the start";
    EXPECT_EQ(pool.GetCapacity(), 128);
}

TEST(HyperList, SpliceAppendsInOrderAndEmptiesTheSource)
{
    CHyperListT<int32_t> pool;
    // The values of the list in iteration order, after checking that the next links walk the same
    // ring backwards.
    auto values = [&pool](int32_t head) {
        std::vector<int32_t> forward;
        for (bool more = pool.IterBegin(head); more; more = pool.IterNext(head))
            forward.push_back(pool.Entry(pool.GetCursor(head)).value);
        std::vector<int32_t> backward;
        // Following next meets the newest value first, so each one is put at the front. Comparing
        // both walks catches a splice that mends the links in one direction only.
        for (int32_t e = pool.Entry(head).next; e != head; e = pool.Entry(e).next)
            backward.insert(backward.begin(), pool.Entry(e).value);
        EXPECT_EQ(forward, backward);
        return forward;
    };
    const int32_t a = pool.NewHead();
    const int32_t b = pool.NewHead();
    const int32_t empty = pool.NewHead();
    for (int32_t v : {1, 2})
        pool.InsertAfter(a, v);
    for (int32_t v : {3, 4, 5})
        pool.InsertAfter(b, v);

    pool.Splice(a, b);
    EXPECT_EQ(values(a), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(values(b), std::vector<int32_t>{});
    pool.Splice(a, b);  // an empty source changes nothing
    EXPECT_EQ(values(a), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // An empty destination has just its head, which must be linked to both ends of the moved
    // chain.
    pool.Splice(empty, a);
    EXPECT_EQ(values(empty), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    pool.InsertAfter(a, 6);  // the emptied head still serves as a list
    EXPECT_EQ(values(a), std::vector<int32_t>{6});
}

TEST(HyperList, TakeFirstServesAQueueAndFreeListReturnsEveryEntry)
{
    CHyperListT<int32_t> pool;
    const int32_t queue = pool.NewHead();
    for (int32_t v : {1, 2})
        pool.InsertAfter(queue, v);
    int32_t value = -7;
    ASSERT_TRUE(pool.TakeFirst(queue, &value));
    EXPECT_EQ(value, 1) << "the first inserted comes off first";
    // Added while 2 is still waiting, so 3 has to come out after it.
    pool.InsertAfter(queue, 3);
    std::vector<int32_t> taken;
    while (pool.TakeFirst(queue, &value))
        taken.push_back(value);
    EXPECT_EQ(taken, (std::vector<int32_t>{2, 3}));
    value = -7;
    EXPECT_FALSE(pool.TakeFirst(queue, &value));
    EXPECT_EQ(value, -7) << "an empty list leaves the value alone";

    // The taken entries served the two new ones; after FreeList those two and the head are free
    // again: the next three allocations reuse them before the pool hands out a new slot.
    pool.InsertAfter(queue, 4);
    pool.InsertAfter(queue, 5);
    const int32_t used = pool.GetCount();
    // This frees the head along with the values, so queue must not be used as a list afterwards.
    pool.FreeList(queue);
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(pool.AllocEntry(), used);
    EXPECT_EQ(pool.GetCount(), used);
    EXPECT_EQ(pool.GetFreeHead(), -1);
}

} // namespace
