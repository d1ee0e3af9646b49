// The context's debug drawing: its grid entries and cells, cached pairs and contacts, the physics
// core's contacts, body boxes, mass markers and shapes, and its particle systems.
#include "quorv/sim/quorv_sim_ctx.h"

#include "collide/grid/spatial_grid.h"
#include "physics/core/ph_joint_contact.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/grid/quorv_grid_boxes.h"
#include "quorv/particles/quorv_particle_system.h"

namespace {

// Bits of the flags word that DebugDraw takes. They combine freely, since each test there is a
// plain nonzero AND. kQuorvDrawMovingEntries holds two bits, so 0x20 alone, 0x200 alone or both
// together switch on the same drawing.
enum : uint32_t {
    kQuorvDrawStaticBoxes = 0x2,
    kQuorvDrawStaticCells = 0x4,
    kQuorvDrawDynamicShapes = 0x10,
    kQuorvDrawMovingEntries = 0x20 | 0x200,
    kQuorvDrawSensorShapes = 0x100,
    kQuorvDrawPairLinks = 0x1000,
    kQuorvDrawCachedContacts = 0x2000,
    kQuorvDrawCoreContacts = 0x4000,
    kQuorvDrawInactiveBoxes = 0x8000,
    kQuorvDrawActiveBoxes = 0x10000,
    kQuorvDrawMassMarkers = 0x20000,
};

constexpr uint32_t kQuorvColourTouched = 0xffa000;
constexpr uint32_t kQuorvColourUntouched = 0xffff00;
constexpr uint32_t kQuorvColourLink = 0xff8000;
constexpr uint32_t kQuorvColourLinkedBody = 0xff0000;
constexpr uint32_t kQuorvColourNormal = 0x00ff00;
constexpr uint32_t kQuorvColourDepth = 0xff2000;
constexpr uint32_t kQuorvColourFriction = 0x0000ff;
constexpr uint32_t kQuorvColourActive = 0xff00ff;
constexpr float kQuorvNormalLength = 10.0f;
constexpr float kQuorvFrictionScale = 5.0f;
constexpr float kQuorvContactMark = 0.2f;
constexpr float kQuorvSphereTime = 0.016666668f;

// A contact: a mark at the point (a sphere or a cross), its normal and its depth.
void QuorvDrawContact(CRendDevice* device, const Vec3& point, const Vec3& normal, float depth, bool sphere)
{
    if (sphere)
        GuiDrawSphere(device, point, kQuorvContactMark, kQuorvColourUntouched);
    else
        GuiDrawCross(device, kQuorvColourUntouched, point, kQuorvContactMark);
    GuiDrawLine(device, point, Vec3Add(point, Vec3Scale(normal, kQuorvNormalLength)), kQuorvColourNormal);
    GuiDrawLine(device, point, Vec3Sub(point, Vec3Scale(normal, depth)), kQuorvColourDepth);
}

// The oriented box of a row-layout box (axes in the rows): the frame takes them as columns.
t_gui_obb QuorvRowBoxToObb(const float* box)
{
    t_gui_obb obb;
    float* frame = obb.frame.m;
    for (int row = 0; row < 3; ++row) {
        // Transposes the 3x3 part: frame[1] takes box[4], the first component of the second axis.
        // The centre already sits at indices 3, 7 and 11 in both layouts, so it is copied
        // straight, and the half extents follow at box[12] to box[14].
        for (int column = 0; column < 3; ++column)
            frame[4 * row + column] = box[4 * column + row];
        frame[4 * row + 3] = box[4 * row + 3];
        obb.half_extents[row] = box[12 + row];
    }
    return obb;
}

} // namespace

// Draws each group whose bit is set, reading the records, pair cache and contacts without changing
// them. An entry of -1 shows all grid records; any other value picks one by its place in the walk,
// counted separately for the static and the moving list. It has no effect on the later groups.
void CQuorvSimCtx::DebugDraw(CRendDevice* device, uint32_t flags, const t_gui_draw_state* states, int32_t entry)
{
    GuiDrawFlushLines(device);
    GuiDrawBegin(device);
    // A record counts as touched while its stamp equals m_visitStamp. Each pass that raises the
    // counter, as DrawSubdivEntries does, turns the records it does not stamp back to the
    // untouched colour.
    auto stamp_colour = [this](const SubdivEntry& e) {
        return e.stamp == m_visitStamp ? kQuorvColourTouched : kQuorvColourUntouched;
    };
    if (flags & (kQuorvDrawStaticBoxes | kQuorvDrawStaticCells)) {
        int32_t position = 0;
        // The position is stepped in the loop header so that a skipped record still counts. It is
        // an ordinal, not the list index: if the walk yields indices 0, 3 and 7, an entry of 2
        // selects index 7.
        for (int32_t index = m_staticRecords.FirstEntry(); index >= 0;
             index = m_staticRecords.NextEntry(index), ++position) {
            if (entry != -1 && position != entry)
                continue;
            const SubdivEntry& record = m_staticRecords.Value(index);
            if (flags & kQuorvDrawStaticBoxes) {
                float box[16];
                ShapeNodeWorldBox(record.node, record.body->worldTM, box);
                GuiDrawOrientedBox(device, QuorvRowBoxToObb(box), stamp_colour(record));
            }
            if ((flags & kQuorvDrawStaticCells) && m_staticGrid) {
                // There is no lookup from a record to its cells here, so the whole grid is scanned
                // for each record shown. The cost is records times cell contents; passing a single
                // entry keeps it down.
                for (int cell = 0; cell < m_staticGrid->GetCellCount(); ++cell) {
                    int32_t cursor = -1;
                    for (int value = m_staticGrid->FirstInCell(cell, cursor); value >= 0;
                         value = m_staticGrid->NextInCell(cell, cursor)) {
                        // Grid cells hold indices into m_staticRecords, so the value is compared
                        // with the list index and not with the position.
                        if (value != index)
                            continue;
                        Vec3 lo, hi;
                        CellBox(*m_staticGrid, cell, &lo, &hi);
                        GuiDrawBox(device, kQuorvColourTouched, lo, hi);
                    }
                }
            }
        }
    }
    if (flags & kQuorvDrawMovingEntries) {
        int32_t position = 0;
        for (int32_t index = m_dynamicRecords.FirstEntry(); index >= 0;
             index = m_dynamicRecords.NextEntry(index), ++position) {
            if (entry != -1 && position != entry)
                continue;
            const SubdivEntry& record = m_dynamicRecords.Value(index);
            GuiDrawBox(device, stamp_colour(record), Vec3(record.min[0], record.min[1], record.min[2]),
                       Vec3(record.max[0], record.max[1], record.max[2]));
            // Layout filled by GetSweptSphere: the centre in 0 to 2, then two radii, drawn as
            // concentric spheres. Nothing is drawn when it returns false.
            float spheres[5];
            if (record.body->GetSweptSphere(kQuorvSphereTime, spheres)) {
                const Vec3 centre(spheres[0], spheres[1], spheres[2]);
                GuiDrawSphere(device, centre, spheres[3], kQuorvColourTouched);
                GuiDrawSphere(device, centre, spheres[4], kQuorvColourTouched);
            }
        }
    }
    GuiDrawFlushLines(device);

    // Shared by the body walks below, which works because they run one after another, each
    // starting again through GetFirstBody. A walk nested inside another would need a cursor of its
    // own.
    int32_t cursor = -1;
    if (flags & kQuorvDrawPairLinks) {
        for (CQuorvRBody* body = GetFirstBody(&cursor); body; body = GetNextBody(&cursor)) {
            const Vec3 from = body->worldTM.GetTranslation();
            bool linked = false;
            for (int32_t pair = m_colCache->FirstPair(body); pair >= 0; pair = m_colCache->NextPair(body, pair)) {
                CQuorvRBody* other = m_colCache->GetPairOther(pair);
                // A pair without another body gives no line and does not count as a link, so a
                // body with only such pairs gets no box either.
                if (!other)
                    continue;
                GuiDrawLine(device, from, other->worldTM.GetTranslation(), kQuorvColourLink);
                linked = true;
            }
            if (linked) {
                Vec3 lo, hi;
                body->GetWorldAABB(&lo, &hi);
                GuiDrawBox(device, kQuorvColourLinkedBody, lo, hi);
            }
        }
    }
    if ((flags & kQuorvDrawCoreContacts) && m_phManager) {
        for (int32_t i = 0; i < m_phManager->m_num_contacts; ++i) {
            const PHYSICS::CPhContact& contact = *m_phManager->m_contacts[size_t(i)];
            QuorvDrawContact(device, contact.m_position, contact.m_normal, contact.m_depth, true);
            // The two friction directions are drawn only when their flag bits mark them as set on
            // the contact.
            if (contact.m_params.flags & PHYSICS::PH_CONTACT_DIR1)
                GuiDrawLine(device, contact.m_position,
                            Vec3Add(contact.m_position, Vec3Scale(contact.m_dir1, kQuorvFrictionScale)),
                            kQuorvColourFriction);
            if (contact.m_params.flags & PHYSICS::PH_CONTACT_DIR2)
                GuiDrawLine(device, contact.m_position,
                            Vec3Add(contact.m_position, Vec3Scale(contact.m_dir2, kQuorvFrictionScale)),
                            kQuorvColourFriction);
        }
    }
    if (flags & kQuorvDrawCachedContacts) {
        for (int32_t pair = m_colCache->FirstContactPair(); pair >= 0; pair = m_colCache->NextContactPair(pair)) {
            for (int32_t p = m_colCache->FirstContactPoint(pair); p >= 0; p = m_colCache->NextContactPoint(pair, p)) {
                const CollisionContact& point = m_colCache->ContactPoint(p).contact;
                // Crosses tell cached points from the core's contacts, which use spheres.
                // CreatePairContacts writes its depth limit back into the cache, so a point 5.0
                // deep that it handed to the solver shows as 3.0, or 1.0 if either body is soft.
                QuorvDrawContact(device, point.position, point.normal, point.depth, false);
            }
        }
    }
    if (flags & (kQuorvDrawInactiveBoxes | kQuorvDrawActiveBoxes)) {
        for (CQuorvRBody* body = GetFirstBody(&cursor); body; body = GetNextBody(&cursor)) {
            if (!(GetBodyFlags(body) & QBF_GROUP2))
                continue;
            uint32_t colour;
            // The conditional applies to the whole && expression: a resting body gets the link
            // colour only if it has a core body flagged as woken, and the untouched colour
            // otherwise. With just one of the two bits set, bodies in the other state are skipped.
            if ((flags & kQuorvDrawInactiveBoxes) && !body->IsMoving())
                colour = body->physBody && (body->physBody->m_flags & PHYSICS::PH_OBJ_WOKEN) ? kQuorvColourLink
                                                                                           : kQuorvColourUntouched;
            else if ((flags & kQuorvDrawActiveBoxes) && body->IsMoving())
                colour = kQuorvColourActive;
            else
                continue;
            Vec3 lo, hi;
            body->GetWorldAABB(&lo, &hi);
            GuiDrawBox(device, colour, lo, hi);
        }
    }
    if (flags & kQuorvDrawMassMarkers) {
        for (CQuorvRBody* body = GetFirstBody(&cursor); body; body = GetNextBody(&cursor))
            if (GetBodyFlags(body) & QBF_PHYSICS)
                body->DrawMassDebug(device);
    }
    GuiDrawFlushLines(device);
    GuiDrawEnd(device);

    if (flags & (kQuorvDrawDynamicShapes | kQuorvDrawSensorShapes)) {
        // Both bits are merged into one group mask so that a body belonging to both groups is
        // drawn once, in a single walk. These shapes come after GuiDrawEnd and receive the
        // caller's states instead.
        const uint32_t groups = ((flags & kQuorvDrawDynamicShapes) ? QBF_GROUP2 : 0u) |
                                ((flags & kQuorvDrawSensorShapes) ? QBF_GROUP3 : 0u);
        for (CQuorvRBody* body = GetFirstBody(&cursor); body; body = GetNextBody(&cursor))
            if (GetBodyFlags(body) & groups)
                body->DebugDraw(device, nullptr, states);
    }
    // Not governed by any flag: particle systems are drawn even when flags is 0. The list stores
    // them as untyped values, so whatever is added to it must be a CQuorvParticleSystem pointer
    // for this cast to hold.
    for (int32_t e = m_particleSystems.FirstEntry(); e >= 0; e = m_particleSystems.NextEntry(e))
        reinterpret_cast<CQuorvParticleSystem*>(m_particleSystems.Value(e))->DebugDraw(device);
}

int CQuorvSimCtx::DrawSubdivEntries(uint32_t selector, uint32_t mask, GuiLineCallback callback, void* user)
{
    // Raised before the selector test, so even a call that draws nothing makes earlier stamps
    // stale. Only bit 0 of the selector is looked at, and it chooses the static records.
    const int32_t stamp = ++m_visitStamp;
    if (!(selector & 0x1))
        return 1;
    for (int32_t index = m_staticRecords.FirstEntry(); index >= 0; index = m_staticRecords.NextEntry(index)) {
        SubdivEntry& record = m_staticRecords.Value(index);
        if (record.stamp == stamp)
            continue;
        // Stamped before the mask test, so records the mask rejects also appear as touched in a
        // following DebugDraw. One shared bit is enough to draw: a queryMask of 0x4 passes a mask
        // of 0x6, while a mask of 0 draws nothing.
        record.stamp = stamp;
        if (record.queryMask & mask)
            record.body->DebugDrawLines(nullptr, callback, user, record.node);
    }
    return 1;
}
