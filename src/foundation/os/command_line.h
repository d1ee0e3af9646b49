// Splits a command line into program arguments the way the engine's tools
// expect: white space separates arguments, double quotes group, 2n
// backslashes before a quote give n backslashes and a quote that groups,
// 2n + 1 give n backslashes and a literal quote; other backslashes are literal.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> SplitCommandLine(const char* command_line);
