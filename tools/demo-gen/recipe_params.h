// The parameters of one listed output as a recipe reads them. Every getter
// answers its default when the parameter is absent; a value that does not
// parse or lies outside the range is reported (naming the output and its list
// line) and marks the parameters as failed. Finish reports parameters that no
// getter asked for, so a misspelt name never passes unnoticed.
#pragma once

#include "output_list.h"

#include <cstdint>
#include <string>
#include <vector>

class CRecipeParams {
public:
    explicit CRecipeParams(const t_output_entry& entry);

    int Int(const char* name, int fallback, int min, int max);
    float Float(const char* name, float fallback, float min, float max);
    // "AARRGGBB" or "RRGGBB" (opaque) in hexadecimal.
    uint32_t Colour(const char* name, uint32_t fallback);
    // "<width>x<height>", each 1 to 4096.
    void Size(const char* name, int fallback_width, int fallback_height, int* width, int* height);
    // Comma-separated integers in the range; the fallback when absent.
    std::vector<int> IntList(const char* name, const std::vector<int>& fallback, int min, int max);
    std::string Text(const char* name, const char* fallback);

    // Reports a failure of the recipe itself and marks the parameters failed.
    void Fail(const char* reason);
    // True when every value was good and every parameter was asked for.
    bool Finish();
    bool Failed() const { return m_failed; }
    const t_output_entry& GetEntry() const { return m_entry; }

private:
    // The value of the parameter, marked as asked for; null when absent.
    const std::string* Find(const char* name);
    void BadValue(const char* name, const std::string& value, const char* expected);

    const t_output_entry& m_entry;
    std::vector<bool> m_asked;
    bool m_failed = false;
};
