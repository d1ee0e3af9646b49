// Feeds arbitrary bytes to every image reader (DDS, BMP, TGA, JPEG) and, when
// one accepts them, converts the image and builds its mip chain: a reader
// must answer with an error, never crash or read outside the input.
#include <cstddef>
#include <cstdint>

#include "platform/image/image_codecs.h"
#include "platform/image/image_resample.h"
#include "platform/image/pixel_convert.h"

namespace {

// Images larger than this are only checked up to their header, so that a
// small JPEG claiming a huge size does not spend the run decoding grey.
constexpr uint64_t MAX_DECODED_TEXELS = 1u << 20;

void Exercise(const CImage& image)
{
    CImage converted;
    if (!ConvertImage(image, D3DFMT_A8R8G8B8, true, &converted))
        return;
    CImage chain;
    if (chain.Create(converted.GetWidth(), converted.GetHeight(), D3DFMT_A8R8G8B8, 0)) {
        chain.Level(0, 0) = converted.Level(0, 0);
        GenerateMipLevels(&chain, 0, EResampleFilter::BOX, false);
    }
}

bool Small(const t_image_info& info)
{
    return uint64_t(info.width) * info.height * info.faces <= MAX_DECODED_TEXELS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_image_info info;
    CImage image;
    if (ReadDdsInfo(data, size, &info) && Small(info) && ReadDds(data, size, size % 3, &image))
        Exercise(image);
    if (ReadBmpInfo(data, size, &info) && Small(info) && ReadBmp(data, size, &image))
        Exercise(image);
    if (ReadTgaInfo(data, size, &info) && Small(info) && ReadTga(data, size, &image))
        Exercise(image);
    if (ReadJpegInfo(data, size, &info) && Small(info) && ReadJpeg(data, size, &image))
        Exercise(image);
    return 0;
}
