// Files the scene writes (model files, prefab files) go to "<file>.tmp"
// first and take the old file's place only once every byte reached the disk,
// so that a failed write keeps the old file.
#pragma once

#include <functional>
#include <string>

class COStream;

// Lets the writer make "<file>.tmp" (it gets that path and answers 1 when the file is complete)
// and renames it to the file → 1; 0 when the writer answers 0 or the rename fails (the temporary
// file is then removed). Paths are engine paths.
int ReplaceThroughTemporary(const std::string& file, const std::function<int(const std::string& temporary)>& write);

// Opens "<file>.tmp" (binarized or text, the text lexer pushed for formatted output), lets the
// writer fill it, closes it and renames it to the file → 1; 0 when it cannot be opened, the
// writer answers 0, the close fails or the rename fails (the temporary file is then removed).
int WriteThroughTemporary(const std::string& file, int binarized, const std::function<int(COStream*)>& write);
