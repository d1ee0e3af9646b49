// CDGeomPoolImpl: shared vertex and index buffers for geometry that is
// rebuilt every frame. Vertex pages (one vertex format each) and 16-bit index
// pages are the device servers' CVertexBuffer and CIndexBuffer objects; the
// pool hands out contiguous ranges of them while they are locked for the
// frame's update and takes back the unused tail of a page's most recent
// range. Reset returns every range at once; pages stay allocated for the run
// (FreeAll and the destructor release them).
//
// Per frame: Reset, BeginUpdate (every page locked), AllocVertices /
// AllocIndices and their releases by the geometry nodes, EndUpdate (every
// page unlocked), then drawing from the buffers. Main thread only.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <vector>

class CIndexBuffer;
class CRendDevice;
class CVertexBuffer;
struct t_ib_record;
struct t_vb_record;

class CDGeomPoolImpl : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Creation flags of the pages: vertex pages with usage 6 (write-only, managed), index pages
    // with format code 14 (16-bit indices, write-only, managed).
    static constexpr uint32_t kVertexPageUsage = 6;
    static constexpr uint32_t kIndexPageFormat = 14;
    // Built-in configuration (the renderer's script globals override it).
    static constexpr int kDefaultVBPage = 24000;
    static constexpr int kDefaultIBPage = 768000;
    static constexpr int kDefaultMaxVBData = 4194304;
    static constexpr int kDefaultMaxIBData = 1048576;

    struct t_vb_page {
        t_vb_record* handle = nullptr;   // the device buffer
        CVertexBuffer* buffer = nullptr; // owned
        uint8_t* base = nullptr;         // null unless locked
        uint32_t format = 0;             // engine vertex flags
        int vertex_size = 0;             // bytes
        int capacity = 0;
        int free = 0;
        int used = 0;
    };
    struct t_ib_page {
        t_ib_record* handle = nullptr;
        CIndexBuffer* buffer = nullptr;  // owned
        uint8_t* base = nullptr;
        int index_size = 2;
        int capacity = 0;
        int free = 0;
        int used = 0;
    };

    // An empty pool drawing on the device (its servers make the pages), with the built-in
    // configuration.
    explicit CDGeomPoolImpl(CRendDevice* device);
    // FreeAll.
    ~CDGeomPoolImpl() override;
    CDGeomPoolImpl(const CDGeomPoolImpl&) = delete;
    CDGeomPoolImpl& operator=(const CDGeomPoolImpl&) = delete;

    // Stores the page sizes (elements) and the byte budgets → 1.
    int Init(int vb_page, int ib_page, int max_vb_data, int max_ib_data);
    // Every page empty again (free = capacity, used = 0); the buffers stay.
    void Reset();
    // Releases every page and its buffer and empties both lists.
    void FreeAll();
    // Room for count vertices of the format → the address to write them at, with the buffer,
    // the first vertex and the page index; null when count exceeds a page, a new page would
    // exceed the vertex budget or the device refuses the buffer.
    void* AllocVertices(t_vb_record** handle, int* first, int* page, uint32_t format, int count);
    // Gives back reserved - used vertices of the range at address when it is the page's most
    // recent one → 1; otherwise nothing changes → 0.
    int ReleaseUnusedVertices(const void* address, int reserved, int used, int page);
    // As AllocVertices for 16-bit indices.
    void* AllocIndices(t_ib_record** handle, int* first, int* page, int count);
    // As ReleaseUnusedVertices for index pages.
    int ReleaseUnusedIndices(const void* address, int reserved, int used, int page);
    // Locks every vertex page, then every index page → 1; 0 at the first page that fails (the
    // rest stay as they were). Pages made during the update are locked at once.
    int BeginUpdate();
    // Unlocks every vertex page, then every index page → 1; 0 at the first failure.
    int EndUpdate();

    int IsInUpdate() const { return m_in_update; }
    // Bytes held by the pages (page size times element size, summed).
    int64_t GetVBBytes() const { return m_vb_bytes; }
    int64_t GetIBBytes() const { return m_ib_bytes; }
    const std::vector<t_vb_page>& GetVBPages() const { return m_vb_pages; }
    const std::vector<t_ib_page>& GetIBPages() const { return m_ib_pages; }

private:
    int FindBestVBPage(uint32_t format, int count) const;
    int FindBestIBPage(int count) const;
    int NewVBPage(uint32_t format, int vertex_size);
    int NewIBPage();

    CRendDevice* m_device;
    int m_vb_page = kDefaultVBPage;
    int m_ib_page = kDefaultIBPage;
    int64_t m_max_vb_data = kDefaultMaxVBData;
    int64_t m_max_ib_data = kDefaultMaxIBData;
    std::vector<t_vb_page> m_vb_pages;
    std::vector<t_ib_page> m_ib_pages;
    int m_last_vb = -1;
    int m_last_ib = -1;
    int64_t m_vb_bytes = 0;
    int64_t m_ib_bytes = 0;
    int m_in_update = 0;
};
