// Where a sound path points: paths are relative to DATA\SOUNDS unless they
// already contain it (in any letter case).
#pragma once

#include <string>

// The path with "DATA\SOUNDS\" in front unless it contains that folder; empty for a null path or
// one longer than kSoundPathMax characters (it names no sound).
std::string SoundFilePath(const char* path);
