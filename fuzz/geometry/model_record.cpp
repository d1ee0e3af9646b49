// Arbitrary bytes as a model node record, read once as text and once as its
// binarized tokens into a model of a stand-in scene, over an in-memory file
// tree holding one small model ("FUZZ\box", the generated crate) and no
// stand-by model, with the model cache and the real mesh classes. A record
// that reads is written, read back into a second node and written again:
// the second write must equal the first.
#include "model_fuzz_world.h"

#include "geometry/model/anim_model.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelFuzzWorld();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadAndRoundTripFuzzRecord<CAnimModel>(bytes, 0);
    ReadAndRoundTripFuzzRecord<CAnimModel>(bytes, 1);
    EndAnimFuzzInput();
    return 0;
}
