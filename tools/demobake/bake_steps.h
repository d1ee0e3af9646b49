// The steps of demobake, each over a staged demo folder (host path).
#pragma once

#include <string>

// Reads every DATA\MODELS\ANIMATIONS\*.anim of the folder through the animation engine and
// writes its .anim_bin beside it with the sequence writer → the number of failures (each
// reported on the standard error stream), -1 when the folder cannot be listed.
int BakeAnims(const std::string& folder);
// Converts every text model (DATA\MODELS\**\*.mdl) of the folder with the model reader on a
// headless render device, writing its .mdl_bin beside it, and removes the text model once the
// .mdl_bin loads → the number of failures (each reported on the standard error stream; a failed
// model keeps its .mdl), -1 without a file system or device.
int BakeModels(const std::string& folder);
// Writes the demo's particle prefabs with the engine's own writer:
// DATA\PREFABS\PARTICLES\MUZZLES\muzzle.def, one "PSYS2" whose "emitter0" is a muzzle flash (one
// burst), and DATA\PREFABS\PARTICLES\BULLETIMPACTS\blood_streak.def, the same with a burst of
// blood drops where a bullet hits a character → the number of failures
// (reported on the standard error stream), -1 without a file system or the data-extension
// definitions of the folder.
int BakePrefabs(const std::string& folder);
