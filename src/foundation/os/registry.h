// Machine-wide settings store. This platform has none: every look-up fails
// and callers take their fall-back path.
#pragma once

#include <cstddef>

// Reads a value under the machine's settings into the buffer; 1 when read.
// Always 0 here.
int ReadRegistryValue(const char* key_path, const char* value_name, char* buffer, size_t size);
