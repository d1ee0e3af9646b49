/*
 * Defines CFileSystem's static type record from its name, size and base record.
 */
#include "foundation/filesystem/file_system.h"

CRTTI CFileSystem::ms_rtti("CFileSystem", sizeof(CFileSystem), &CBaseObject::ms_rtti);
