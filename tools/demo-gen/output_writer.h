// Makes one listed output and writes it into the output folder: runs the
// entry's recipe, then stores the result by the path's extension: ".wav"
// and ".ogg" take a sound, ".tga", ".bmp" and ".jpg" a picture; ".tab", the mesh,
// skeleton and clip records and ".scn_txt" (a scene file) a text.
#pragma once

#include "output_list.h"

#include <cstddef>
#include <string>

// False with a logged reason (unknown recipe, a recipe whose result the
// extension cannot store, a bad parameter, a file that cannot be written).
// bytes receives the size of the file written.
bool WriteOutput(const t_output_entry& entry, const std::string& out_folder, size_t* bytes);
