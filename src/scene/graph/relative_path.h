// Checks of file names that scene data joins to a folder of its own (model
// files beside a scene, prefab files under DATA\PREFABS), so that a name
// taken from a file never leads out of that folder.
#pragma once

// Whether a component of the name (split at '/' and '\') is "..", so that the file would leave
// the folder.
bool LeavesFolder(const char* name);
// Whether the name stays inside the folder it is joined to: no ".." component, no drive and no
// leading separator (null: no).
bool StaysInFolder(const char* name);
