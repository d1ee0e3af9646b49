// What the geometry-objects subsystem offers the engine. Until it exists it
// holds one stand-in, which the core builds from its constructor table:
//   model_cache_stand_in.cpp  "model_cache": an empty model cache
#pragma once
