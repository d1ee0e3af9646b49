// CDXArray: the growable array of the device enumeration. It holds either
// pointers (the pointer itself is stored and compared) or values of a fixed
// byte size (copied in, compared byte for byte). Storage grows to 16 items
// when empty and doubles when full. The typed lists below are what the
// enumeration records use: CDXValues copies values, CDXOwnedList owns the
// objects it points to and deletes them with itself.
#pragma once

#include "platform/d3d9/d3d9_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class CDXArray {
public:
    enum EKind { POINTERS, VALUES };

    // A pointer array (element size of a pointer) or a value array of `element_size` bytes.
    explicit CDXArray(EKind kind, size_t element_size = 0);

    // Appends the pointer (pointer array) or copies element-size bytes from `item` → S_OK; E_FAIL
    // for an array whose element size is 0, E_OUTOFMEMORY when the larger storage cannot be had.
    HRESULT Add(const void* item);
    // The stored pointer (pointer array) or the item's address (value array); null past the end.
    void* GetPtr(int index) const;
    int GetSize() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    // Whether an item equals the pointer, or the element-size bytes at `item`.
    bool Contains(const void* item) const;
    void Clear() { m_count = 0; }

private:
    // New storage of twice the items (16 when empty) with the items copied → false, nothing
    // changed, when it cannot be had.
    bool Grow();

    EKind m_kind;
    size_t m_element_size;
    std::unique_ptr<uint8_t[]> m_storage;
    int m_capacity = 0;
    int m_count = 0;
};

// Values of type T (trivially copyable) in a value array.
template <class T>
class CDXValues : public CDXArray {
public:
    CDXValues() : CDXArray(VALUES, sizeof(T)) {}
    HRESULT Add(const T& value) { return CDXArray::Add(&value); }
    bool Contains(const T& value) const { return CDXArray::Contains(&value); }
    T& operator[](int index) const { return *static_cast<T*>(GetPtr(index)); }
};

// Objects of type T, made with new, in a pointer array that deletes them.
template <class T>
class CDXOwnedList : public CDXArray {
public:
    CDXOwnedList() : CDXArray(POINTERS) {}
    CDXOwnedList(const CDXOwnedList&) = delete;
    CDXOwnedList& operator=(const CDXOwnedList&) = delete;
    ~CDXOwnedList() { DeleteAll(); }
    // Takes the object over → S_OK (it is deleted when adding fails).
    HRESULT Add(T* item)
    {
        const HRESULT hr = CDXArray::Add(item);
        if (hr != S_OK)
            delete item;
        return hr;
    }
    T* operator[](int index) const { return static_cast<T*>(GetPtr(index)); }
    void DeleteAll()
    {
        for (int i = 0; i < GetSize(); ++i)
            delete (*this)[i];
        Clear();
    }
};
