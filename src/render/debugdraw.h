// Debug drawing: free functions that draw wire shapes, lines, 3-D labels,
// small built-in meshes and collision primitives on a render device, for the
// engine's debug views (lights, particles, bipeds, waypoints, physics bodies
// and shapes, actuators).
//
// Every function takes the device first; null stands for the default debug
// device g_GuiDebugDevice (the device that last ran CreateServers, cleared by
// its DestroyServers); with neither, nothing is drawn. GuiDrawPrimitive alone
// takes no default. Colours are 32-bit ARGB; callers may write 0xRRGGBB: a
// colour whose alpha byte is 0 reaches the device's line buffer opaque.
// Matrices are the engine's row-major Matrix44 (only the upper three rows are
// used); points are Vec3.
//
// Lines go to the device's 3-D line buffer at once or, while the line batch
// is open, into the deferred line pool (65,536 lines; a further one replaces
// the oldest), which GuiDrawDeferredLines sends and empties.
//
// Main thread only; the batches are process-wide and unprotected.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"
#include "render/render_types.h"

#include <cstdint>

class CRendDevice;

// The default debug device, or null.
extern CRendDevice* g_GuiDebugDevice;

// ---- records ----

// State flags of t_gui_draw_state.
enum EGuiDrawFlags : uint8_t {
    GUIDRAW_CULL_CCW = 0x01,      // cull counter-clockwise faces (else no culling)
    GUIDRAW_NO_LIGHTING = 0x02,   // no camera light
    GUIDRAW_ALPHA_BLEND = 0x04,   // source alpha, inverse source alpha
    GUIDRAW_AMBIENT = 0x10,       // the colour lights as ambient colour (else as diffuse colour)
    GUIDRAW_BATCH_TRIANGLES = 0x20, // code-10 triangles are collected and drawn together
};

// The state record of GuiDrawApplyStates, GuiDrawRestoreStates and GuiDrawPrimitive.
struct t_gui_draw_state {
    uint8_t flags = 0;    // EGuiDrawFlags
    int32_t fill = 2;     // 0 points, 1 wire frame, any other value solid
    uint32_t colour = 0;  // the light's colour; each ARGB byte / 256
};

// A mesh in memory: engine vertex flags (vertex/fvf_vertex.h), primitive kind (0 triangle list,
// 1 triangle strip), vertices and 16-bit indices (null: drawn without indices).
struct t_debug_mesh {
    int32_t vertex_count = 0;
    int32_t index_count = 0;
    uint32_t flags = 0;
    int32_t kind = 0;
    const void* vertices = nullptr;
    const uint16_t* indices = nullptr;
};

// An oriented box: a 3x4 engine matrix whose columns 0-2 are the box's axes and whose fourth
// column is its centre, then the half extents along those axes (the first 15 floats of the
// physics plug-in's 16-float box).
struct t_gui_obb {
    t_matrix34 frame;
    float half_extents[3] = {};
};
static_assert(sizeof(t_gui_obb) == 15 * sizeof(float), "an oriented box is 15 packed floats");

// The triangle callback: (user value, three points, unit face normal, extra value).
using GuiTriangleCallback = void (*)(void* user, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& normal,
                                     uintptr_t extra);

// The line callback: (user value, two points, colour as given to the drawer).
using GuiLineCallback = void (*)(void* user, const Vec3& a, const Vec3& b, uint32_t colour);

// The unit meshes of the primitive drawer (position, normal, opaque colour; triangle lists with
// 16-bit indices; round shapes of 18 sides).
enum EGuiUnitMesh : int32_t {
    GUIMESH_CUBE,             // [-1, 1] on every axis: 36 vertices, 12 triangles
    GUIMESH_SPHERE,           // radius 1, an icosahedron subdivided twice: 162, 320
    GUIMESH_CYLINDER,         // radius 1 around Z, z 0 to 1, both caps: 78, 72
    GUIMESH_OPEN_CYLINDER,    // the same without caps: 36, 36
    GUIMESH_UPPER_HEMISPHERE, // radius 1, z from 0 up: 82, 144
    GUIMESH_LOWER_HEMISPHERE, // radius 1, z from 0 down: 82, 144
    GUIMESH_CONE,             // base radius 1 at z = 0, apex at z = 1, with its base: 40, 36
    GUIMESH_COUNT,
};

// ---- lines and wire shapes ----

// One segment: into the open line batch, else to the device's line buffer.
void GuiDrawLine(CRendDevice* device, const Vec3& a, const Vec3& b, uint32_t colour);
// Circle in the XZ plane, 30 segments, always straight to the device (also while a batch is open).
void GuiDrawCircleXZ(CRendDevice* device, const Vec3& centre, float radius, uint32_t colour);
// Circle of 20 segments around the axis from the centre towards the axis point; nothing when
// they coincide.
void GuiDrawCircle(CRendDevice* device, const Vec3& centre, const Vec3& axis_point, float radius, uint32_t colour);
// Circle around the direction at the centre, and a cone of 20 segments from the circle of
// cone_radius at centre + 0.9 direction to the tip centre + direction.
void GuiDrawCircleArrow(CRendDevice* device, const Vec3& centre, const Vec3& direction, float circle_radius,
                        float cone_radius, uint32_t colour);
// Nine circles parallel to XZ and five great circles through the poles.
void GuiDrawSphere(CRendDevice* device, const Vec3& centre, float radius, uint32_t colour);
// Axis-aligned box, 12 edges.
void GuiDrawBox(CRendDevice* device, uint32_t colour, const Vec3& minimum, const Vec3& maximum);
void GuiDrawBoxCentred(CRendDevice* device, uint32_t colour, const Vec3& centre, const Vec3& half_extents);
// Oriented box, 12 edges; corners from the frame's columns.
void GuiDrawOrientedBox(CRendDevice* device, const t_gui_obb& box, uint32_t colour);
// Three axis-parallel segments from point - half_length to point + half_length.
void GuiDrawCross(CRendDevice* device, uint32_t colour, const Vec3& point, float half_length);
// Circles of 20 segments at p0 and p1 around p0 -> p1, joined by four lines (points 0, 5, 10, 15).
void GuiDrawCylinder(CRendDevice* device, const Vec3& p0, const Vec3& p1, float radius, uint32_t colour);
// The text as it is (no format expansion, cut at the device's text buffer) at the point's screen
// position, opaque; nothing for a point behind the camera (clip-space w not positive).
void GuiDrawText3D(CRendDevice* device, const Vec3& point, const char* text, uint32_t colour);

// ---- line batch ----

// Opens the line batch (its pool made on the first call) / closes it.
void GuiDrawBeginLineBatch();
void GuiDrawEndLineBatch();
// Sends the pooled lines to the device's line buffer, newest first, and empties the pool; without
// a device the pool keeps them. The game base calls it every rendered frame.
void GuiDrawDeferredLines(CRendDevice* device);
// The lines in the pool.
int GuiDeferredLineCount();
// The device sends its pending 2-D lines, then its pending 3-D lines.
void GuiDrawFlushLines(CRendDevice* device);

// ---- states ----

// Pushes lighting off / pops it.
void GuiDrawBegin(CRendDevice* device);
void GuiDrawEnd(CRendDevice* device);
// Pushes, in this order: culling; unless GUIDRAW_NO_LIGHTING lighting on and normal
// renormalisation on, then light 1 (a point light at the camera, along its view) set and enabled;
// the fill mode; with GUIDRAW_ALPHA_BLEND blending on and its two factors. Starts the triangle
// batch with GUIDRAW_BATCH_TRIANGLES, else turns it off (triangles held from an enclosing record
// are drawn first).
void GuiDrawApplyStates(CRendDevice* device, const t_gui_draw_state& state);
// Draws the batched triangles, pops what GuiDrawApplyStates pushed and gives light 1 and the
// batch back as they were before it.
void GuiDrawRestoreStates(CRendDevice* device, const t_gui_draw_state& state);

// ---- meshes and primitives ----

// The mesh under the matrix pushed onto the world stack (multiplied); indexed when it has indices.
void GuiDrawMesh(CRendDevice* device, const t_debug_mesh& mesh, const Matrix44& matrix);
// Slot of the built-in table: 2 a sphere of radius 1.01 (position and colour), 4 an upper
// hemisphere of radius 0.5 along Y (position and normal), 5 a shape within +-3 x +-2.5 x +-3,
// 6 the cone, 7 a four-sided pyramid of apex (0, 0.5, 0) without base, 8 the closed cylinder;
// other slots, and slots outside 0-9, draw nothing.
void GuiDrawBuiltinMesh(CRendDevice* device, int slot, const Matrix44& matrix);
// The built-in mesh of the slot, or null.
const t_debug_mesh* GuiGetBuiltinMesh(int slot);
const t_debug_mesh& GuiGetUnitMesh(EGuiUnitMesh mesh);

// A collision primitive or shape record by its code, p holding (floats read):
//   1 point (3): nothing              2 capsule p0, p1, radius (7)     3 cylinder p0, p1, radius (7)
//   4 sphere centre, radius (4)       5 box centre, half extents (6)   6 box 3x4 matrix, half extents (15)
//   7 line through p0, p1 (6)         8 ray origin, direction (6)      9 segment p0, p1 (6)
//  10 triangle p0, p1, p2 (9)        14 cone p0, p1, radius (7)       16 ellipsoid 3x4 matrix, radii (15)
//  17 wall p0, p1, height (7)        32 cylinder length, radius (2)   33 capsule length, radius (2)
//  34, 35 box half extents (3)       37 sphere radius (1)             38 cone length, radius (2)
//  40-45 polygon of 3-8 corners, two floats each (6-16), yellow lines  46 ellipsoid scale (3)
// With a state record the states are applied first and restored last (for every code).
// Nothing without a device.
void GuiDrawPrimitive(CRendDevice* device, const Matrix44& matrix, int code, const float* p,
                      const t_gui_draw_state* state);
// The same pieces as GuiDrawPrimitive handed to the callback as lines in the colour: the three
// sides of every triangle of a unit mesh, the outline of a triangle (10) or wall (17), a polygon's
// edges (40-45). Nothing without a callback or parameters.
void GuiDrawPrimitiveLines(GuiLineCallback callback, void* user, const Matrix44& matrix, int code, const float* p,
                           uint32_t colour);
// The triangles of an indexed mesh under the matrix; a mesh without indices is an internal error.
void GuiTrianglesOfMesh(GuiTriangleCallback callback, void* user, const t_debug_mesh& mesh, const Matrix44& matrix,
                        uintptr_t extra);
// Codes 5, 6, 34, 35: the 12 cube triangles under the primitive's box; 10: its triangle; 17: the
// quad's two triangles in both windings; other codes nothing.
void GuiTrianglesOfPrimitive(GuiTriangleCallback callback, void* user, const Matrix44& matrix, int code,
                             const float* p, uintptr_t extra);
