// Macro table of one compilation: macro name (case-sensitive) to the one
// token it stands for. The token records come from a pool shared by every
// live macro table, made with the first table and freed with the last.
#pragma once

#include "script/lex/simscript_token.h"

#include <map>
#include <string>

class CSimscriptDefines {
public:
    CSimscriptDefines();
    ~CSimscriptDefines();
    CSimscriptDefines(const CSimscriptDefines&) = delete;
    CSimscriptDefines& operator=(const CSimscriptDefines&) = delete;

    // Stores a copy of the token under the name; a previous definition goes back to the pool first.
    void Define(const char* name, const t_simscript_token* token);
    // The stored token of the name, or null.
    const t_simscript_token* Find(const char* name) const;

private:
    std::map<std::string, t_simscript_token*> m_macros;
};
