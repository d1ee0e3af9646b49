// The round trip the cinematics record fuzz targets make: arbitrary bytes
// read as an object's record in the form chosen (binary non-zero: binarized);
// when that read succeeds the object is written in the same form, the bytes
// read into a fresh object of the class, which must succeed, and written
// again: with exact set the two writes must be identical (any difference ends
// the run). Records that embed keyed animation sequences pass exact 0: a
// sequence keeps its rotation keys as quaternions and writes them as a
// normalised axis and angle, which may move in the last place on each pass.
// Answers the object that read the input (for one evaluation), or null when
// the input did not read.
#pragma once

#include "../core/written_bytes.h"
#include "support/scene/test_scene.h"

#include <cstdlib>
#include <memory>
#include <string>

template <typename TMake>
auto ReadRecordRoundTrip(TMake make, const std::string& bytes, int binary, bool exact = true) -> decltype(make())
{
    auto first = make();
    if (!first || !scene_support::ReadObjectRecord(first.get(), bytes, binary))
        return nullptr;
    const std::string written = WrittenBytes(binary, [&](COStream& out) { return first->WriteRecord(&out); });
    auto second = make();
    if (!scene_support::ReadObjectRecord(second.get(), written, binary))
        std::abort();
    if (WrittenBytes(binary, [&](COStream& out) { return second->WriteRecord(&out); }) != written && exact)
        std::abort();
    return first;
}
