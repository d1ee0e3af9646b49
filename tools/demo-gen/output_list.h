// The generator's list of outputs (outputs.txt): one file a line, as its
// engine path inside the demo folder (backslashes, upper-case folders), the
// recipe that makes it and the recipe's name=value parameters. A value may be
// double-quoted to hold blanks. Blank lines and lines whose first non-blank
// character is '#' are skipped.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct t_output_entry {
    std::string path;
    std::string recipe;
    std::vector<std::pair<std::string, std::string>> params;  // in the order written
    int line = 0;
};

// Parses the list's text. False, with a message naming the list and the line,
// for a line without a recipe, a parameter without "=", an unclosed quote, a
// path that is absolute, holds a drive or a ".." component, or a path listed twice.
bool ParseOutputList(const std::string& text, const char* list_name, std::vector<t_output_entry>* entries);

// Reads and parses a list file; false with a message when it cannot be read.
bool ReadOutputList(const char* host_path, std::vector<t_output_entry>* entries);
