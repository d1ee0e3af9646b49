// The precompiled header of every library in the clang build: the standard
// headers most library files include. A library file spends most of its compile
// time parsing these; the clang build compiles them once per library and each of
// its files loads the result. Only headers that do not change with the project
// belong here, and no file may rely on them: the gcc build does not use it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
