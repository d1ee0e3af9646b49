// Decode speed of each image reader and speed of DXT compression, on a
// 1024 x 1024 image with smooth content and a little grain (as photographs
// and painted textures have). Throughput counts decoded bytes
// (texels in the file's format) for readers and source texel bytes for
// compression.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/image/image_codecs.h"
#include "platform/image/image_file.h"
#include "platform/image/image_resample.h"
#include "platform/image/pixel_convert.h"
#include "platform/image/texture_image.h"

namespace {

// Times image readers, texel conversion, DXT compression and a whole texture build on one
// synthetic picture that is generated rather than loaded. SmoothImage paints it as floats and
// encodes it to the wanted format; the file-based cases then serialise it in memory, either
// through the library's own writer or through the run-length encoder here. Inputs are prepared
// before each timed loop, so only the decode, convert or build call and the DoNotOptimize that
// keeps its result alive are measured. The generator's seed is fixed, so every case and every run
// sees the same texels.
constexpr uint32_t SIZE = 1024;

CImage SmoothImage(ImageFormat format)
{
    t_rgba_surface s;
    s.Resize(SIZE, SIZE);
    uint32_t seed = 12345;
    // Uses the top 8 bits of the state, 0 to 255, scaled to -0.03 to 0.03. Each call advances the
    // shared seed, so the order of the calls below is part of the picture.
    auto grain = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 24) / 255.0f * 0.06f - 0.03f;
    };
    for (uint32_t y = 0; y < SIZE; ++y)
        for (uint32_t x = 0; x < SIZE; ++x) {
            float* t = s.Row(y) + x * 4;
            float dx = float(x) / SIZE - 0.5f, dy = float(y) / SIZE - 0.5f;
            t[0] = float(x) / SIZE + grain();
            t[1] = float(y) / SIZE + grain();
            // Rings around the centre: the cosine term stays within 0.1 to 0.9 before grain. At a
            // corner the radius is about 0.707, so the angle reaches about 28.3 radians, or four
            // and a half rings.
            t[2] = 0.5f + 0.4f * std::cos(40.0f * std::sqrt(dx * dx + dy * dy)) + grain();
            // Alpha carries no grain and falls from 1 at the left edge to 1/1024 in the last
            // column.
            t[3] = 1.0f - float(x) / SIZE;
        }
    CImage image;
    image.Create(SIZE, SIZE, format);
    EncodeSurface(s, format, false, &image.Level(0, 0));
    return image;
}

std::vector<uint8_t> FileOf(ImageFormat format, EImageFileType type)
{
    std::vector<uint8_t> file;
    SaveImageToMemory(SmoothImage(format), type, &file);
    return file;
}

// A run-length TGA of the image posterised to 16 steps per channel: runs
// of equal texels and raw stretches, as paint programs write them.
std::vector<uint8_t> RunLengthTga()
{
    CImage image = SmoothImage(D3DFMT_X8R8G8B8);
    std::vector<uint32_t> texels(SIZE * SIZE);
    const uint8_t* p = image.Level(0, 0).data.data();
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = (uint32_t(p[i * 4]) | uint32_t(p[i * 4 + 1]) << 8 | uint32_t(p[i * 4 + 2]) << 16) & 0xF0F0F0;
    // The pairs 0, 4 are width and height, low byte first: 4 * 256 = 1024. They are literals, so a
    // change of SIZE must be made here too.
    std::vector<uint8_t> file = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 24, 0x20};
    auto put = [&](uint32_t t) {
        file.push_back(uint8_t(t));
        file.push_back(uint8_t(t >> 8));
        file.push_back(uint8_t(t >> 16));
    };
    for (size_t i = 0; i < texels.size();) {
        size_t run = 1;
        while (i + run < texels.size() && run < 128 && texels[i + run] == texels[i])
            ++run;
        if (run > 1) {
            // The low seven bits hold the length minus one, hence the limit of 128: a run of 5 is
            // written as 0x84 and one texel.
            file.push_back(uint8_t(0x80 | (run - 1)));
            put(texels[i]);
            i += run;
            continue;
        }
        size_t raw = 1;
        // Stops at the first texel equal to its predecessor, which is already in the stretch. For
        // A B B B this writes A B raw, and the next pass writes the other two B as a run.
        while (i + raw < texels.size() && raw < 128 && texels[i + raw] != texels[i + raw - 1])
            ++raw;
        file.push_back(uint8_t(raw - 1));
        for (size_t k = 0; k < raw; ++k)
            put(texels[i + k]);
        i += raw;
    }
    return file;
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& file)
{
    CImage image;
    size_t bytes = 0;
    for (auto _ : state) {
        if (!LoadImageFromMemory(file.data(), file.size(), 0, &image)) {
            state.SkipWithError("decode failed");
            return;
        }
        // Overwritten on each pass, not summed, because the total below multiplies it by the
        // iteration count.
        bytes = image.Level(0, 0).data.size();
        benchmark::DoNotOptimize(image.Level(0, 0).data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["file_kB"] = double(file.size()) / 1024.0;
}

}  // namespace

// The static file is built on the first call only; the benchmark library may call the function
// several times while it settles the iteration count.
#define IMAGE_DECODE_BENCH(name, expr)                  \
    void name(benchmark::State& state)                  \
    {                                                   \
        static const std::vector<uint8_t> file = expr;  \
        Decode(state, file);                            \
    }                                                   \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)

namespace {
IMAGE_DECODE_BENCH(BM_ReadDdsA8R8G8B8, FileOf(D3DFMT_A8R8G8B8, EImageFileType::DDS));
IMAGE_DECODE_BENCH(BM_ReadDdsDxt1, FileOf(D3DFMT_DXT1, EImageFileType::DDS));
IMAGE_DECODE_BENCH(BM_ReadDdsDxt5, FileOf(D3DFMT_DXT5, EImageFileType::DDS));
IMAGE_DECODE_BENCH(BM_ReadBmp24, FileOf(D3DFMT_R8G8B8, EImageFileType::BMP));
IMAGE_DECODE_BENCH(BM_ReadBmp32, FileOf(D3DFMT_A8R8G8B8, EImageFileType::BMP));
IMAGE_DECODE_BENCH(BM_ReadTga32, FileOf(D3DFMT_A8R8G8B8, EImageFileType::TGA));
IMAGE_DECODE_BENCH(BM_ReadTgaRle24, RunLengthTga());
IMAGE_DECODE_BENCH(BM_ReadJpegQ75, FileOf(D3DFMT_X8R8G8B8, EImageFileType::JPG));

// Texels of DXT blocks decoded into D3DFMT_A8R8G8B8 (what a texel-access copy does).
void BM_DecodeDxt5ToA8R8G8B8(benchmark::State& state)
{
    CImage dxt;
    ConvertImage(SmoothImage(D3DFMT_A8R8G8B8), D3DFMT_DXT5, false, &dxt);
    CImage out;
    for (auto _ : state) {
        ConvertImage(dxt, D3DFMT_A8R8G8B8, false, &out);
        benchmark::DoNotOptimize(out.Level(0, 0).data.data());
    }
    // The 64-bit cast comes first so that the whole product is 64-bit: at 4,194,304 bytes per
    // iteration, 32 bits would overflow after 1024 iterations.
    state.SetBytesProcessed(int64_t(state.iterations()) * SIZE * SIZE * 4);
}
BENCHMARK(BM_DecodeDxt5ToA8R8G8B8)->Unit(benchmark::kMillisecond);

// DXT compression of a 1024 x 1024 D3DFMT_A8R8G8B8 image; throughput in source bytes.
void BM_CompressDxt(benchmark::State& state, ImageFormat format)
{
    CImage source = SmoothImage(D3DFMT_A8R8G8B8);
    CImage out;
    for (auto _ : state) {
        ConvertImage(source, format, false, &out);
        benchmark::DoNotOptimize(out.Level(0, 0).data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SIZE * SIZE * 4);
    // kIsRate divides the total by the elapsed time; each iteration adds 1.048576 million texels.
    state.counters["Mtexel/s"] =
        benchmark::Counter(double(SIZE) * SIZE * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
// The second argument is only the label in the benchmark's name; the third is the value passed as
// format.
BENCHMARK_CAPTURE(BM_CompressDxt, D3DFMT_DXT1, D3DFMT_DXT1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompressDxt, D3DFMT_DXT3, D3DFMT_DXT3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompressDxt, D3DFMT_DXT5, D3DFMT_DXT5)->Unit(benchmark::kMillisecond);

// A full texture build: a 1024 x 1024 24-bit TGA to D3DFMT_DXT1 with its mip chain.
void BM_TextureFromTgaToDxt1WithMips(benchmark::State& state)
{
    std::vector<uint8_t> file = FileOf(D3DFMT_R8G8B8, EImageFileType::TGA);
    t_texture_load_args args;
    args.format = D3DFMT_DXT1;
    CImage texture;
    for (auto _ : state) {
        BuildTextureImage(file.data(), file.size(), args, &texture);
        benchmark::DoNotOptimize(texture.Level(0, 0).data.data());
    }
    // Counts the 3 bytes per texel of the 24-bit source, not the DXT output or the smaller mip
    // levels.
    state.SetBytesProcessed(int64_t(state.iterations()) * SIZE * SIZE * 3);
}
BENCHMARK(BM_TextureFromTgaToDxt1WithMips)->Unit(benchmark::kMillisecond);
}  // namespace
