// CDBase: the game database as game code sees it. The database loads every
// DATA\DBASE\*.db file as a tree of value-pair sets and finds a named node by
// its dotted path ("weapons.pistol.damage"); it does not interpret the values,
// it walks the trees and reads entries by name. Nodes stay valid until the
// next Load or Clear. The node operations forward to the value-pair set.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "foundation/values/value_pair.h"

#include <cstdint>
#include <string>

class CDBase : public CBaseObject {
public:
    using t_node = CCIDValuePair;
    using t_cursor = CCIDValuePair::t_iter;

    // Loads every database file and indexes the named nodes → 1; 0 when the folder cannot be listed.
    virtual int Load() = 0;
    // Deletes every loaded tree and empties the index.
    virtual void Clear() = 0;
    virtual int GetNumFiles() = 0;
    // The root of the file at the index (load order), or null.
    virtual t_node* GetFileRoot(int index) = 0;
    // The node of the dotted path, or null.
    virtual t_node* FindNode(const char* path) = 0;

    // The node's name, or null when it has none.
    virtual const char* GetNodeName(t_node* node) { return node->GetName(); }
    virtual int GetChildCount(t_node* node) { return node->GetChildCount(); }
    virtual t_node* GetChild(t_node* node, int index) { return node->GetChild(index); }
    // The first child of that name, letter case ignored, or null.
    virtual t_node* FindChild(t_node* node, const char* name) { return node->FindChild(name); }
    virtual int HasValue(t_node* node, const char* name) { return node->Has(name); }
    // The entry at the cursor → 1, or 0 at the end.
    virtual int IterGet(t_node* node, t_cursor* cursor, const char** name, const char** value, const char** comment)
    {
        return node->IterGet(cursor, name, value, comment);
    }
    // Typed reads → 1; 0 (out untouched) when the entry is missing or does not convert wholly.
    virtual int GetString(t_node* node, const char* name, CSharedStr* out);
    virtual int GetString(t_node* node, const char* name, std::string* out);
    virtual int GetString(t_node* node, const char* name, const char** out) { return node->GetString(name, out); }
    virtual int GetInt(t_node* node, const char* name, int32_t* out) { return node->GetInt(name, out); }
    virtual int GetFloat(t_node* node, const char* name, float* out) { return node->GetFloat(name, out); }
    // Cursors over the node's entries in name order; the caller deletes what it created.
    virtual t_cursor* IterCreate(t_node* node) { return node->IterCreate(); }
    virtual void IterDelete(t_node* node, t_cursor* cursor) { node->IterDelete(cursor); }
    virtual void IterBegin(t_node* node, t_cursor* cursor) { node->IterBegin(cursor); }
    virtual void IterNext(t_node* node, t_cursor* cursor) { node->IterNext(cursor); }
    virtual int IterAtEnd(t_node* node, t_cursor* cursor) { return node->IterAtEnd(cursor); }
};
