// String enumerators: objects made by factory name that, given a filter text,
// append a list of strings (string-table keys, scene-object names). Editor
// fields whose value is one text out of a list get the list from one.
//
// Only the factories listed in kStrEnumFactories are made as enumerators:
// source texts come from scene and entity data, so no other core factory
// is ever constructed through them.
#pragma once

#include "foundation/object/base_object.h"

#include <memory>
#include <string>
#include <vector>

class CEngineCore;

class CStrEnumBase : public CBaseObject {
public:
    // Appends the strings for the filter → 1 on success; 0 appends nothing.
    virtual int Enumerate(const char* filter, std::vector<std::string>& out) = 0;
};

// The editor's enumerator factories: every string-table key, scene-object names by script function.
inline constexpr const char* kStrEnumStringTable = "str_strtab";
inline constexpr const char* kStrEnumSceneObjects = "str_enum_sobj";

// A new enumerator of the factory name, or null (no message) when the core is null, the name is not one
// of the editor's enumerators or its factory is not registered. The caller owns the result.
std::unique_ptr<CStrEnumBase> CreateStrEnumerator(CEngineCore* core, const char* factory);

// Splits an enumerator's source text "factory.filter parts" → 1 with the factory (first part) and the
// filter (the other parts joined by "." again; empty for one part); 0 for an empty text.
int SplitStrEnumSpec(const char* spec, std::string& factory, std::string& filter);
