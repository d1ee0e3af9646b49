/*
 * Repacks a 32-bit pixel buffer as tight RGB, encodes it wholly in memory and writes the result
 * with a single write.
 */
#include "render/capture/jpeg_writer.h"

#include "foundation/kernel/assert.h"
#include "foundation/object/base_object.h"
#include "foundation/os/host_path.h"
#include "platform/image/image_codecs.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr const char* kJpegWriterSource = "jpeg_writer";

} // namespace

int SaveJPEGFile(CBaseObject* reporter, const char* path, const void* pixels, int width, int height,
                 int bytes_per_pixel, int pitch, int quality)
{
    if (bytes_per_pixel != 4)
        AssertFailed(kJpegWriterSource, __LINE__);
    if (quality < 0)
        quality = 75;
    // The size in 64 bits: a zero or impossible size is refused, never wrapped.
    const uint64_t bytes = width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) * 3u : 0;
    // The upper limit also keeps the cast to size_t below from truncating where size_t is 32 bits
    // wide.
    if (bytes == 0 || bytes > SIZE_MAX / 2)
        return 0;
    std::unique_ptr<uint8_t[]> rgb(new (std::nothrow) uint8_t[size_t(bytes)]);
    if (!rgb)
        return 0;
    const auto* row = static_cast<const uint8_t*>(pixels);
    uint8_t* out = rgb.get();
    // The source advances by pitch, so row padding is skipped, while the output has none: a row
    // two pixels wide adds exactly 6 bytes.
    for (int y = 0; y < height; ++y, row += pitch) {
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = row[4 * x + 2];
            out[1] = row[4 * x + 1];
            out[2] = row[4 * x];
        }
    }
    // Opening with "wb" empties an existing file, so it waits until the size and the allocation
    // have succeeded.
    FILE* file = std::fopen(HostPath(path).c_str(), "wb");
    if (!file) {
        if (reporter)
            reporter->Error("cannot create JPEG file \"%s\"", path);
        return 0;
    }
    std::vector<uint8_t> encoded;
    bool ok = WriteJpegRgb(rgb.get(), uint32_t(width), uint32_t(height), quality, &encoded) &&
              std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
    // fclose stands first so that it runs even after a failure; it also flushes buffered bytes, so
    // its own failure counts.
    ok = std::fclose(file) == 0 && ok;
    return ok ? 1 : 0;
}
