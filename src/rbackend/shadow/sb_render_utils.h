// Utilities of the shadow-buffer renderer that belong to no one shadow kind:
//   CSMProjectorTexture  the cascaded sun maps' projector texture (width x 4
//                        texels, F32 RGBA) and the storage of its texels in
//                        the format's kind (floats, halves, 16-bit unorm);
//   CCubeUnroller        a cube texture whose lookup with a direction gives
//                        the place of that direction in a strip of six
//                        unrolled cube faces inside a target texture;
//   GatherCachedElements the elements of a list of casters through the
//                        render-element cache, sorted in the element order.
// Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "rbackend/sb_element.h"

#include <cstdint>
#include <vector>

class CRendDevice;
class CSBRElementCache;
class CSceneObject;
class IDirect3DCubeTexture9;
class IDirect3DTexture9;

// The projector texture: made by Create, released by Release or the destructor.
class CSMProjectorTexture {
public:
    // How a texel is stored, from the texture's format.
    enum EStorage : int32_t {
        STORAGE_F32,     // "PIXELFORMAT_F32R32G32B32A": four floats
        STORAGE_F16,     // "PIXELFORMAT_F16R16G16B16A": four binary16 halves
        STORAGE_UNORM16, // "PIXELFORMAT_A16R16G16B16": four 16-bit unsigned normalised values
    };
    static constexpr int32_t kHeight = 4;

    CSMProjectorTexture() = default;
    ~CSMProjectorTexture() { Release(); }
    CSMProjectorTexture(const CSMProjectorTexture&) = delete;
    CSMProjectorTexture& operator=(const CSMProjectorTexture&) = delete;

    // Picks the format (the first candidate the device makes textures of, else the last), logs
    // "CSM: using \"%s\" (%d bpp) fmt for s-tex" through logger (format name, bytes a texel) and
    // makes a managed one-level texture width x 4 → true; false when the format is the no-format
    // value or the texture cannot be made.
    bool Create(CRendDevice* device, int32_t width, CBaseObject* logger);
    void Release();
    IDirect3DTexture9* GetTexture() const { return m_texture; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetFormat() const { return m_format; }
    EStorage GetStorage() const { return m_storage; }
    // Writes texel (x, y) of a locked level (bits, pitch) in the storage kind.
    void StoreTexel(void* bits, int32_t pitch, int32_t x, int32_t y, const float value[4]) const;
    static void StoreTexel(EStorage storage, void* bits, int32_t pitch, int32_t x, int32_t y, const float value[4]);

private:
    IDirect3DTexture9* m_texture = nullptr;
    int32_t m_width = 0, m_height = 0;
    int32_t m_format = 0;
    EStorage m_storage = STORAGE_F32;
};

// A float as IEEE 754 binary16: round to nearest on the first dropped mantissa bit, infinity
// above the range, zero below 2^-25 in magnitude.
uint16_t FloatToHalf(float value);

class CCubeUnroller : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    explicit CCubeUnroller(CRendDevice* device) : m_device(device) {}
    ~CCubeUnroller() override;
    CCubeUnroller(const CCubeUnroller&) = delete;
    CCubeUnroller& operator=(const CCubeUnroller&) = delete;

    // Releases an earlier cube, keeps the arguments, makes an edge x edge cube in G16R16 (A8R8G8B8
    // checkerboard in debug mode) and fills it → true; false when it cannot be made or a face
    // cannot be locked.
    virtual bool Init(int32_t edge, int32_t strip_width, int32_t face_height, float border, int32_t target_width,
                      int32_t target_height, bool debug);
    virtual IDirect3DCubeTexture9* GetCubeTexture() { return m_cube; }

    // The (u, v) of texel (row, column) of face (0-5) of the filled cube, in 0..65535.
    static void UnrolledTexel(int face, int row, int column, int32_t edge, int32_t strip_width,
                              int32_t face_height, float border, int32_t target_width, int32_t target_height,
                              uint16_t* u, uint16_t* v);

private:
    void ReleaseCube();

    CRendDevice* m_device;
    IDirect3DCubeTexture9* m_cube = nullptr;
    int32_t m_edge = 0, m_strip_width = 0, m_face_height = 0;
    float m_border = 0.0f;
    int32_t m_target_width = 0, m_target_height = 0;
    bool m_debug = false;
};

// Empties list, then appends a pointer to every element the cache gives for each node that is a
// CAnimModel (or derived), and sorts the list by SBElementLess → its length.
int32_t GatherCachedElements(CSBRElementCache* cache, CSceneObject* const* nodes, int32_t count, int32_t frame,
                             std::vector<const t_sb_element*>* list);
