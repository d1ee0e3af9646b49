// Files held in memory. CFileBase is the interface (and serialises itself as
// its bytes); CFileMem implements it with a growable block. The compressed
// form goes through zlib.
#pragma once
#include "foundation/object/base_object.h"

#include <cstddef>
#include <cstdint>

class CFileBase : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Frees the data → 1.
    virtual int Clear() = 0;
    // Appends size × count bytes → bytes written, 0 on failure.
    virtual size_t Write(const void* data, size_t size, size_t count) = 0;
    virtual size_t Write(const void* data, size_t length) = 0;
    // Formats (4096 bytes at most) and appends → length, or -1 when not all was appended.
    virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    // The block and its used length → 1; ReleaseData ends the access.
    virtual int GetData(const uint8_t** data, size_t* length) = 0;
    virtual int ReleaseData() = 0;
    virtual size_t GetSize() = 0;
    // A new file holding a copy of the used bytes.
    virtual CFileBase* Clone() = 0;
    // A new block (delete[]) holding the zlib-compressed data, its size and the
    // uncompressed size → 1; an empty file gives null, 0, 0 and 1.
    virtual int GetCompressed(uint8_t** data, size_t* compressed_size, size_t* uncompressed_size);
    // Replaces the contents with the inflated data → 1 or 0.
    virtual int SetCompressed(const uint8_t* data, size_t compressed_size, size_t uncompressed_size);

    // Serialised as INTEGER 1, the base object, INTEGER used length, the bytes.
    using CBaseObject::Read;
    using CBaseObject::Write;
    bool WriteObject(COStream* stream, void* context) override;
    bool ReadObject(CIStream* stream, void* context) override;
};

class CFileMem : public CFileBase {
    CV_DECLARE_RTTI()

public:
    static const size_t kFirstCapacity = 32768;

    CFileMem() = default;
    ~CFileMem() override { Clear(); }
    CFileMem(const CFileMem&) = delete;
    CFileMem& operator=(const CFileMem&) = delete;

    using CFileBase::Read;
    using CFileBase::Write;
    int Clear() override;
    size_t Write(const void* data, size_t size, size_t count) override;
    size_t Write(const void* data, size_t length) override;
    int Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    int GetData(const uint8_t** data, size_t* length) override;
    int ReleaseData() override { return 1; }
    size_t GetSize() override { return m_used; }
    CFileBase* Clone() override;

    size_t GetCapacity() const { return m_capacity; }

private:
    uint8_t* m_data = nullptr;
    size_t m_capacity = 0;
    size_t m_used = 0;
};
