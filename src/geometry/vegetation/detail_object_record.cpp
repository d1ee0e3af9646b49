// The vegetation map's record in scene files: the head and scene-object
// record, cell size and basis, the model slots, and the cells as raw
// 592-byte blocks laid out field by field, little-endian.
#include "foundation/io/byte_order.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token_number.h"
#include "foundation/io/token_text.h"
#include "foundation/os/ui.h"
#include "geometry/vegetation/detail_object_map.h"
#include "scene/graph/lexer_guards.h"
#include "scene/helper/helper_records.h"

#include <cmath>
#include <string>

namespace {

// Turns a vegetation map into its scene-file record and back. Reading goes strictly front to back:
// the stream Init takes the head and the scene-object part, ReadBody the cell size, basis and
// slots, and ReadCells the raw blocks, each stopping at the first failure. WriteRecord emits the
// same sequence, so a change to one side needs the same change to the other. Pack and Unpack share
// one byte layout, and the cell count written ahead of the blocks tells the reader how many to
// expect.
constexpr int kGroupBytes = 34;
// A group is its 2-byte mask plus sixteen 2-byte items, 34 bytes. After 48 bytes of cell fields
// come sixteen groups: 48 + 16 x 34 = 592, which must stay equal to kCellRecordBytes.
constexpr int kGroupsOffset = 48;

}  // namespace

// Fields are stored one by one, so neither struct padding nor the host's byte order reaches the
// file. The buffer must hold kCellRecordBytes.
void CDetailObjectMap::t_cell::Pack(uint8_t* out) const
{
    StoreU32(out + 0, uint32_t(column));
    StoreU32(out + 4, uint32_t(row));
    const float box[6] = {min.x, min.y, min.z, max.x, max.y, max.z};
    for (int i = 0; i < 6; ++i)
        StoreF32(out + 8 + 4 * i, box[i]);
    StoreU32(out + 32, uint32_t(jitter_x));
    StoreU32(out + 36, uint32_t(jitter_z));
    StoreU32(out + 40, group_mask);
    StoreU32(out + 44, reserved);
    for (int g = 0; g < kGroups; ++g) {
        uint8_t* group = out + kGroupsOffset + g * kGroupBytes;
        StoreU16(group, groups[g].item_mask);
        for (int p = 0; p < kPositions; ++p)
            StoreU16(group + 2 + 2 * p, groups[g].items[p]);
    }
}

// Takes the bytes as they come and checks nothing; ReadCells tests the column and row before it
// uses them as an index.
void CDetailObjectMap::t_cell::Unpack(const uint8_t* in)
{
    column = int32_t(LoadU32(in + 0));
    row = int32_t(LoadU32(in + 4));
    min = Vec3(LoadF32(in + 8), LoadF32(in + 12), LoadF32(in + 16));
    max = Vec3(LoadF32(in + 20), LoadF32(in + 24), LoadF32(in + 28));
    jitter_x = int32_t(LoadU32(in + 32));
    jitter_z = int32_t(LoadU32(in + 36));
    group_mask = LoadU32(in + 40);
    reserved = LoadU32(in + 44);
    for (int g = 0; g < kGroups; ++g) {
        const uint8_t* group = in + kGroupsOffset + g * kGroupBytes;
        groups[g].item_mask = LoadU16(group);
        for (int p = 0; p < kPositions; ++p)
            groups[g].items[p] = LoadU16(group + 2 + 2 * p);
    }
}

int CDetailObjectMap::Init(CIStream* stream)
{
    // Emptied before the first token is read, so a failed read never leaves old cells mixed with
    // new ones.
    ClearContents();
    CLexerScope<CIStream> lexer(stream, false);
    int32_t version = 0;
    if (!NextTokenOf(stream, TK_LBRACE) || !NextTokenOf(stream, TK_INTEGER, &version)) {
        Error("CDetailObjectMap::Load: \"%s\": syntax error", GetName());
        return 0;
    }
    // Only a warning: reading goes on, and an old record fails later only if its tokens do not
    // fit.
    if (version < 2)
        InfoBox("Unsupported vegetation map version ! Errors can occur.");
    // The order of these calls is the order of the record, and the first failure skips the rest.
    if (!CSceneObject::Init(stream) || !ReadBody(stream, version) || !NextTokenOf(stream, TK_RBRACE)) {
        Error("CDetailObjectMap::Load: \"%s\": syntax error", GetName());
        return 0;
    }
    LoadColourMap();
    Log("%d kB used by %d cells of vegetation map \"%s\"", GetMemSize() / 1024, m_cell_count, GetName());
    return 1;
}

int CDetailObjectMap::ReadBody(CIStream* stream, int32_t version)
{
    // Version-2 records carry no cell size: the map keeps the one it has.
    float cell_size = m_cell_size;
    std::string basis;
    if ((version > 2 && !ReadTokenAsFloat(stream, &cell_size, true)) || !ReadTokenAsText(stream, &basis))
        return 0;
    // Every place on the map is divided by the cell size.
    if (!(cell_size > 0.0f) || !std::isfinite(cell_size)) {
        // The test asks for not greater than zero instead of less or equal, so a NaN is refused as
        // well.
        Error("Vegetation map \"%s\": cell size %g refused", GetName(), double(cell_size));
        return 0;
    }
    // This overload empties all slots and cells, so it has to come before any of them is read.
    Init(basis.c_str(), GetName(), cell_size);
    int32_t slots = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &slots))
        return 0;
    if (slots < 0 || slots > kModelSlots) {
        Error("Vegetation map \"%s\": %d model slots (at most %d)", GetName(), slots, kModelSlots);
        return 0;
    }
    for (int slot = 0; slot < slots; ++slot) {
        int32_t used = 0;
        if (!NextTokenOf(stream, TK_INTEGER, &used))
            return 0;
        // An unused slot is a lone 0 with no name or values after it, and stays as Init left it.
        if (!used)
            continue;
        std::string name;
        float values[4];
        if (!ReadTokenAsText(stream, &name))
            return 0;
        // The result is not tested: when a model does not load, its four values still follow in
        // the stream and must be consumed to reach the next slot.
        LoadModelIntoSlot(slot, name.c_str());
        for (float& value : values) {
            if (!ReadTokenAsFloat(stream, &value, true))
                return 0;
        }
        // Comes after the load, which resets the first two values to their defaults.
        SetSlotParamA(slot, values[0]);
        SetSlotParamB(slot, values[1]);
        SetSlotHeightMin(slot, values[2]);
        SetSlotHeightMax(slot, values[3]);
    }
    return ReadCells(stream);
}

int CDetailObjectMap::ReadCells(CIStream* stream)
{
    int32_t count = 0;
    if (!NextTokenOf(stream, TK_INTEGER, &count))
        return 0;
    // Checked before the loop, so a bad count is refused before any block is read.
    if (count < 0 || count > kMaxCells) {
        Error("Vegetation map \"%s\": %d cells (at most %d)", GetName(), count, kMaxCells);
        return 0;
    }
    uint8_t bytes[kCellRecordBytes];
    for (int32_t i = 0; i < count; ++i) {
        // The block is raw bytes, not tokens, and a short read ends the load with the earlier
        // cells kept.
        if (!stream->Read(bytes, kCellRecordBytes))
            return 0;
        auto cell = std::make_unique<t_cell>();
        cell->Unpack(bytes);
        // A cell lives at its own column and row: one outside the table or on a taken place would
        // be written out of bounds or lost.
        if (cell->column < 0 || cell->column >= kCellsPerSide || cell->row < 0 || cell->row >= kCellsPerSide ||
            GetCell(cell->column, cell->row)) {
            Error("Vegetation map \"%s\": cell %d at (%d, %d) refused", GetName(), i, cell->column, cell->row);
            return 0;
        }
        // The index is worked out before the assignment empties the local pointer, as std::move
        // itself is only a cast. Column 3 of row 2 goes to 3 + 2 x 125 = 253.
        m_cells[size_t(cell->column + cell->row * kCellsPerSide)] = std::move(cell);
        ++m_cell_count;
    }
    return 1;
}

int CDetailObjectMap::WriteRecord(COStream* stream)
{
    CLexerScope<COStream> lexer(stream, false);
    const char* basis = m_basis_name.GetText();
    // Chained with &&, so nothing more is written once the stream refuses.
    int ok = stream->Printf("{\n") && stream->WriteInt(kRecordVersion) && CSceneObject::WriteRecord(stream) &&
             stream->WriteFloat(m_cell_size) && stream->WriteString(basis ? basis : "") &&
             stream->WriteInt(kModelSlots);
    for (int slot = 0; ok && slot < kModelSlots; ++slot) {
        const t_model_slot& model = m_slots[slot];
        const char* name = model.name.GetText();
        if (!name || !*name) {
            // A nameless slot becomes a single 0, which ReadBody skips. Slots are written in
            // place, so each keeps its index when read back.
            ok = stream->WriteInt(0);
            continue;
        }
        ok = stream->WriteInt(1) && stream->WriteString(name) && stream->WriteFloat(model.param_a) &&
             stream->WriteFloat(model.param_b) && stream->WriteFloat(model.height_min) &&
             stream->WriteFloat(model.height_max);
    }
    // Must equal the number of non-null entries written below, or the reader would stop early or
    // run into the closing brace.
    ok = ok && stream->WriteInt(m_cell_count);
    uint8_t bytes[kCellRecordBytes];
    for (const std::unique_ptr<t_cell>& cell : m_cells) {
        if (!ok)
            break;
        if (!cell)
            continue;
        cell->Pack(bytes);
        ok = stream->WriteBytes(bytes, kCellRecordBytes);
    }
    return ok && stream->Printf("}\n");
}
