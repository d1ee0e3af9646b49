// Token files the scene writes (scenes, model files): written beside the
// file and renamed into place once complete, the close included, so that a
// failed write keeps the old file.
#pragma once

#include <functional>

class COStream;

// Opens "<path>.tmp" (binarized or text, the text lexer pushed), lets the writer fill it and
// renames it to the path when the writer answered nonzero and the stream closed → 1; else the
// temporary goes and 0.
int WriteFileInPlace(const char* path, int binarized, const std::function<int(COStream*)>& write);
