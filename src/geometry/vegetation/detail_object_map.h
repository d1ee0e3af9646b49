// CDetailObjectMap: the vegetation of a scene, the scene node that records
// where small detail models (grass, shrubs, stones) stand on a square of
// 125 x 125 cells around the node. It holds up to 32 one-mesh models and, for
// every cell that has items, up to 256 items of two bytes each: the model
// slot, a caller's flag and a 10-bit height. An item's position, turn and
// scale follow from its cell, group and position number through a fixed
// jitter table and sixteen fixed transforms. Scene files name it by the
// factory "detailobjectmap"; cells exist only where items are.
//
// Lifecycle: made by the factory (it joins the scene's vegetation maps and
// loads its detail-object shader), set up by Init directly or by reading its
// record, edited with AddDetailObject and RemoveDetailObject, written with
// the scene, destroyed with it (it leaves the list and writes its statistics
// lines). It keeps its shader, colour map, the models' atom templates and
// every placement, but draws nothing: Draw only tells whether the shader is
// there. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/strings/shared_str.h"
#include "mesh/render_atom.h"
#include "render/render_types.h"
#include "scene/object/geometry_node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAnimModel;
class CBaseObject;
class CRendDevice;
class CShader;

class CDetailObjectMap : public CGeometryNode {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "detailobjectmap";
    static constexpr const char* kShaderPath = "DATA\\HLSL10\\detail_obj.shader";
    static constexpr const char* kColourMapSetting = "Vegetation\\color map";
    static constexpr int32_t kRecordVersion = 3;
    static constexpr int kModelSlots = 32;
    static constexpr int kCellsPerSide = 125;
    static constexpr int32_t kMaxCells = 5001;  // a new cell is refused once more than 5000 exist
    static constexpr int kGroups = 16;          // 4 x 4 quarters of a cell
    static constexpr int kPositions = 16;       // 4 x 4 places in a group
    static constexpr int kJitterSize = 1024;
    static constexpr int kCellRecordBytes = 592;

    // One cell: its place, its box in node space (y spans 0 and its items' heights), where it
    // starts in the jitter table, and its sixteen groups of item codes (bits 0-4 the model slot,
    // bit 5 the caller's flag, bits 6-15 the height in the slot's range).
    struct t_cell {
        struct t_group {
            uint16_t item_mask = 0;  // bit p: position p holds an item
            uint16_t items[kPositions] = {};
        };
        int32_t column = 0;
        int32_t row = 0;
        Vec3 min;
        Vec3 max;
        int32_t jitter_x = 0;
        int32_t jitter_z = 0;
        uint32_t group_mask = 0;  // bit g: group g holds items
        uint32_t reserved = 0;
        t_group groups[kGroups];

        // The 592-byte record, little-endian field by field.
        void Pack(uint8_t* out) const;
        void Unpack(const uint8_t* in);
    };
    // One detail model: its name, the model the slot owns, two values kept for the editor, the
    // range of item heights and a copy of the model's one render atom.
    struct t_model_slot {
        CSharedStr name;
        std::unique_ptr<CAnimModel> model;
        float param_a = 100.0f;
        float param_b = 350.0f;
        float height_min = 0.0f;
        float height_max = 0.0f;
        CRenderAtom atom;
    };

    explicit CDetailObjectMap(CScene* scene);
    ~CDetailObjectMap() override;

    // ---- scene-object and geometry-node operations ----
    const char* GetFactoryName() const override { return kFactoryName; }
    int GetHelperType() override { return 4; }
    // Vegetation maps are neither cloned nor copied: null and 0.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    int CopyFrom(CSceneObject* other) override;
    // Reads the record after the factory name (any version; below 2 a message box warns first)
    // → 1; 0 at the first unexpected token or short block, keeping what was read so far. Cells out
    // of the table, twice at one place or more than kMaxCells, and more than 32 slots are refused.
    int Init(CIStream* stream) override;
    // The record, version 3, cells in table order → 1; 0 when the stream refuses.
    int WriteRecord(COStream* stream) override;
    // The cube of ±62.5 cells on all three axes; answers 0 as every vegetation map does.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    int RayPick(t_trace_query&) override { return 0; }
    int CollideShape(t_collide_query&) override { return 1; }
    // No atoms: count 0 → 1.
    int GetRenderAtoms(CRenderAtomRequest* request) override;
    int VisitMeshParts(IMeshPartVisitor*) override { return 1; }

    // ---- the map's own operations ----
    // Cell size, the object's name (when given), the basis name (when given), every slot emptied
    // (heights 0), an empty table and the sixteen item transforms.
    void Init(const char* basis_name, const char* object_name, float cell_size);
    // 0 when the detail-object shader did not load; else 1, drawing nothing.
    int Draw(CRendDevice* device, CBaseObject* first, CBaseObject* second, int32_t mode, float value);
    // The scene object of the basis name when it is a geometry node; else null (with the Error
    // "Detail-map basis must be geometry node" when a basis is named).
    CGeometryNode* GetBasisNode();
    int SetBasisName(const char* name);
    void SetSlotParamA(int slot, float value);
    void SetSlotParamB(int slot, float value);
    void SetSlotHeightMin(int slot, float value);
    void SetSlotHeightMax(int slot, float value);
    // LoadModelIntoSlot, then the four values → 1; 0 (slot unchanged) when the model does not load.
    int SetModelSlot(int slot, const char* model_name, float param_a, float param_b, float lowest, float highest);
    // The model of that name with its one render atom into the slot (cleared first) → 1; 0 and the
    // slot unchanged when it does not load or gives no atom.
    int LoadModelIntoSlot(int slot, const char* model_name);
    // Name and model dropped, the two values back to 100 and 350; the heights stay → 1.
    int ClearModelSlot(int slot);
    // Clears the items of the slot in every cell (masks and cells stay) → 1.
    int RemoveModelFromCells(int slot);
    // The first slot without a name, or -1.
    int FindFreeModelSlot() const;
    int GetMaxModelSlots() const { return kModelSlots; }
    // Places one item of the slot at the free or taken position nearest to the point (x and z;
    // its y, which must lie in the slot's height range, becomes the item's height and the point's
    // y is set to 0) within the radius, in the point's cell or its eight neighbours → 1; 0 when
    // the slot has no model, the height or the cell is out of range, no position is near enough,
    // or a needed cell would pass kMaxCells ("CDetailObjectMap::AddDetailObject(): Out of detail
    // model space"). Neighbours that stay empty are deleted after a placement.
    int AddDetailObject(int slot, Vec3* point, int flag, float radius);
    // Removes the item nearest to the point within the radius (the point's y set to 0) → 1 when
    // one went, else 0. A group that empties leaves the mask; a cell that empties is deleted.
    int RemoveDetailObject(Vec3* point, float radius);
    int32_t GetMemSize() const;

    // ---- what the placement data answers (editors, renderers, tests) ----
    float GetCellSize() const { return m_cell_size; }
    int32_t GetCellCount() const { return m_cell_count; }
    const char* GetBasisName() const { return m_basis_name.GetText(); }
    const t_model_slot& GetSlot(int slot) const { return m_slots[slot]; }
    // The cell at the column and row, or null (also outside the table).
    const t_cell* GetCell(int column, int row) const;
    // The node-space place of position p of group g in the cell.
    Vec3 GetItemPosition(const t_cell& cell, int group, int position) const;
    // The fixed transform of position p within its group (turn, scale and offset).
    const Matrix44& GetItemTransform(int position) const { return m_item_tm[position]; }
    // R[i] = the i-th output of MsvcRand seeded with 1, / 32767.
    static float GetJitter(int index);
    // The item code of a height in the slot's range: floor((y - lowest) / (highest - lowest) x 1024),
    // kept to 0..1023 (0 for an empty range).
    static uint16_t HeightCode(float y, float lowest, float highest);

private:
    // Every slot cleared and every cell deleted.
    void ClearContents();
    int ReadBody(CIStream* stream, int32_t version);
    int ReadCells(CIStream* stream);
    // The colour map of the scene setting (none when it is empty), replacing the last one.
    void LoadColourMap();
    void ReleaseDeviceResources();
    CRendDevice* Device();
    // A new empty cell at the column and row, counted.
    t_cell* CreateCell(int column, int row);
    void DeleteCell(int column, int row);
    t_cell* CellAt(int column, int row);
    // The column or row of a coordinate (toward zero), or -1 outside the table.
    int CellIndexOf(float coordinate) const;
    // The nearest position within the radius over the existing cells of the 3 x 3 block around
    // (column, row): occupied only, or every position → true with the cell, group and position.
    bool FindNearest(int column, int row, const Vec3& point, float radius, bool occupied_only, t_cell** cell,
                     int* group, int* position);
    static bool SlotIndexValid(int slot) { return slot >= 0 && slot < kModelSlots; }

    t_model_slot m_slots[kModelSlots];
    CSharedStr m_basis_name;
    float m_cell_size = 1.0f;  // version-2 records carry none: a new map starts at 1
    std::vector<std::unique_ptr<t_cell>> m_cells;  // column + row x 125
    int32_t m_cell_count = 0;
    Matrix44 m_item_tm[kPositions];
    ShaderHandle m_shader = 0;
    CShader* m_effect = nullptr;
    TexHandle m_colour_map = 0;
};
