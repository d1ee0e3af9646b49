// Arbitrary bytes as a vegetation map record, read once as text and once as
// its binarized tokens into a map of a stand-in scene whose files hold one
// small model ("FUZZ\box"). A record that reads is written, read back into a
// second map and written again: the second write must equal the first.
#include "model_fuzz_world.h"

#include "geometry/vegetation/detail_object_map.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelFuzzWorld();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadAndRoundTripFuzzRecord<CDetailObjectMap>(bytes, 0);
    ReadAndRoundTripFuzzRecord<CDetailObjectMap>(bytes, 1);
    EndAnimFuzzInput();
    return 0;
}
