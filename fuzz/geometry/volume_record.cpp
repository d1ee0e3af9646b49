// Arbitrary bytes as an oriented-box volume record ("volume_obb"), read once
// as text and once as its binarized tokens into a volume of a stand-in scene
// of the model fuzz world. A record that reads is written, read back into a
// second volume and written again: the second write must equal the first.
#include "model_fuzz_world.h"

#include "geometry/volume/volume.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelFuzzWorld();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadAndRoundTripFuzzRecord<CVolumeOBB>(bytes, 0);
    ReadAndRoundTripFuzzRecord<CVolumeOBB>(bytes, 1);
    EndAnimFuzzInput();
    return 0;
}
