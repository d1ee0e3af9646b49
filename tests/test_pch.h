// The precompiled header of every test program: GoogleTest, GoogleMock and the
// standard headers most test files use. Every test file starts from some 73,000
// lines of these; the build compiles them once per build folder
// (corvane_test_pch) and each test file loads the result. Only headers that
// do not change with the project belong here.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>
