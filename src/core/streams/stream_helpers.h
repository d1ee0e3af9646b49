// Token streams on disk files outside the mounted data file systems: the
// core's core.ini, profiles, and everything the engine writes. Paths are
// engine paths (mapped to the disk by HostPath). Each returns an open stream
// that the caller owns (deleting it closes the file), or null when the file
// cannot be opened or created; nothing is logged here.
#pragma once

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"

#include <memory>

// The file in text mode ("rt"), without a lexer: the reader pushes the lexer it reads with.
std::unique_ptr<CIStream> OpenIStream(const char* path);
// A new file ("w+b") for the binarized form.
std::unique_ptr<COStream> OpenOStreamBinary(const char* path);
// A new file for the binarized form through the LZW encoder.
std::unique_ptr<COStream> OpenOStreamCompressed(const char* path);
// A new file ("w+t") for the text form.
std::unique_ptr<COStream> OpenOStreamText(const char* path);
