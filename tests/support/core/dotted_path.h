// A dotted configuration path ("a.b.c") as a view over its own items, and a
// one-item value, for the tests that read, write and call members by path.
#pragma once

#include "foundation/ntuple/ntuple.h"

class CDottedPath {
public:
    explicit CDottedPath(const char* text) : m_tuple(CNTuple::FromPath(text, &m_items)) {}
    ~CDottedPath() { CNTuple::DestroyPath(m_tuple, m_items); }
    CDottedPath(const CDottedPath&) = delete;
    CDottedPath& operator=(const CDottedPath&) = delete;
    CNTuple& operator*() { return *m_tuple; }

private:
    CNTuple::t_item* m_items = nullptr;
    CNTuple* m_tuple;
};

// A one-item value of a member access or a command's argument.
struct t_value {
    CNTuple::t_item item;
    CNTuple tuple{&item, 1};
};
