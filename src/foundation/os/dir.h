// Folder and file services of the os layer. Paths may use backslashes or
// forward slashes; both separate components on this host. Failures answer 0
// and never raise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Nanoseconds since 1970-01-01 UTC.
typedef int64_t t_file_time;

// The working folder into the buffer; 1 on success.
int GetCurrentDir(char* buffer, size_t size);
// The working folder in the layer's buffer, or null.
const char* GetWorkingDir();

// 1 when a folder or file of that path exists (one trailing separator ignored).
int DirExists(const char* path);
// 1 when the folder exists or was created.
int MakeDir(const char* path);
// Creates every missing folder along the path; 0 when a creation fails for a
// missing parent (or the path is empty), else 1.
int MakeDirRecursive(const char* path);
// Creates the folder of a file path recursively.
int MakeDirForFile(const char* file_path);
// Copies a file in 4096-byte blocks; 0 when the source cannot be read or the
// destination written (the destination is only touched once the source is open).
int CopyFileData(const char* source, const char* destination);
// Sets the access and write times of a file opened for writing; 1 on success.
int SetFileTimes(const char* path, t_file_time time);
// The last-write time of a file; 1 on success.
int GetFileWriteTime(const char* path, t_file_time* time);

// The user folder, rebuilt on every call into the layer's buffer:
// HOMEDRIVE + HOMEPATH + "\Nimbrel" when both are set, else
// $XDG_DATA_HOME/Nimbrel, else $HOME/.local/share/Nimbrel, else the working
// folder's Nimbrel.
const char* GetUserHomeDir();

// What follows base inside full (letter case ignored), without a leading
// separator, in the letter case of full; 1 on success, 0 when base does not occur.
int MakeRelativePath(const char* full, const char* base, std::string& out);

// Appends the files (not folders) of a folder whose names match the mask
// (* and ?, letter case ignored): the bare names, or folder + "\" + name with
// with_folder. No match is success (1).
int ListDirectory(const char* folder, const char* mask, int with_folder, std::vector<std::string>& list);
