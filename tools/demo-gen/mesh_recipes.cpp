// Mesh records of the demo: primitives as d3dmesh records (format 1034, one
// material, identity matrix, not yet optimised) and a skinned figure of boxes
// as a dmesh record. Faces are flat: each face has its own corners with the
// face's normal; texture coordinates run 0..1 over each face.
#include "recipes.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr float c_pi = 3.14159265358979f;

// An aggregate that Add fills by position, so a new or moved field must be matched in Add's brace
// list. A record writes p, n and uv as eight numbers in this order.
struct t_mesh_vertex {
    float p[3], n[3], uv[2];
    std::vector<std::pair<int, float>> influences;  // bone, weight (skinned records only)
};

// Gathers one mesh before it is written as text. Three consecutive entries of indices make one
// triangle, and they refer to positions in vertices, so vertices may be appended but not reordered
// or removed once triangles exist.
struct t_mesh_builder {
    std::vector<t_mesh_vertex> vertices;
    std::vector<int> indices;

    // Returns the new vertex's index, which callers keep as the base for their triangles. The
    // vertex starts with no influences; Box adds them afterwards when it has a bone.
    int Add(float x, float y, float z, float nx, float ny, float nz, float u, float v)
    {
        vertices.push_back({{x, y, z}, {nx, ny, nz}, {u, v}, {}});
        return int(vertices.size()) - 1;
    }
    // A quad a b c d (clockwise seen from the normal's side, so that each triangle's
    // (b - a) x (c - a) points along the normal) with its normal.
    void Quad(const float a[3], const float b[3], const float c[3], const float d[3], const float n[3])
    {
        // The four corners are new vertices even where quads touch, because neighbouring faces
        // need different normals at the same point. The texture's v runs downwards: a and b get v
        // = 1, c and d get v = 0.
        const int first = Add(a[0], a[1], a[2], n[0], n[1], n[2], 0, 1);
        Add(b[0], b[1], b[2], n[0], n[1], n[2], 1, 1);
        Add(c[0], c[1], c[2], n[0], n[1], n[2], 1, 0);
        Add(d[0], d[1], d[2], n[0], n[1], n[2], 0, 0);
        // Splits the quad along its a-c diagonal into a c b and a d c. This reverses the order the
        // corners came in: corners that run with (b - a) x (c - a) against the normal come out as
        // triangles whose own cross product points along it.
        indices.insert(indices.end(), {first, first + 2, first + 1, first, first + 3, first + 2});
    }
    // An axis-aligned box from min to max, influenced by the bone when one is given.
    void Box(const float min[3], const float max[3], int bone = -1)
    {
        // Taken before the quads are added, so that the bone below reaches just this box's 24
        // vertices and leaves earlier boxes as they are.
        const size_t first = vertices.size();
        // Each min must be below its max. If one axis were swapped, the corners would mirror while
        // the normals below stayed fixed, and the triangles would face inwards.
        const float x0 = min[0], y0 = min[1], z0 = min[2], x1 = max[0], y1 = max[1], z1 = max[2];
        // Each face a b c d with (b - a) x (c - a) along its outward normal.
        const float faces[6][4][3] = {
            {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}},
            {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}}, {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},
            {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}}, {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
        };
        // Runs parallel to faces: row f here is the outward normal of face f, so both tables must
        // keep the same order.
        const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
        // Passes the corners as b a d c because Quad reverses the winding again. For the +z face,
        // b a d c gives a cross product along -z, and Quad's triangles then point along +z as the
        // normal does.
        for (int f = 0; f < 6; ++f)
            Quad(faces[f][1], faces[f][0], faces[f][3], faces[f][2], normals[f]);
        // A negative bone leaves influences empty, which suits a d3dmesh record, where they are
        // not written. With a bone, the whole box follows it at full weight.
        if (bone >= 0)
            for (size_t v = first; v < vertices.size(); ++v)
                vertices[v].influences = {{bone, 1.0f}};
    }
};

// The numbers, each in its shortest form followed by a space.
void Append(std::string* text, std::initializer_list<double> numbers)
{
    for (double number : numbers) {
        char word[32];
        // %g keeps six significant digits and drops trailing zeros, so 1.0 becomes "1 " and a
        // third becomes "0.333333 ". The longest result is well under the 32 characters of the
        // buffer.
        std::snprintf(word, sizeof(word), "%g ", number);
        *text += word;
    }
}

// Writes the end of a record, shared by both formats. The first closing brace ends the material's
// own block; the last one closes the brace that the calling function opened in its header, so
// nothing of the record may follow this call. The shader name goes between quotes unescaped and
// must not contain a quote itself.
void MaterialBlock(const t_mesh_builder& mesh, const std::string& shader, std::string* text)
{
    *text += "1\n{ \"" + shader + "\" " + std::to_string(mesh.indices.size() / 3) + "\n";
    for (size_t i = 0; i < mesh.indices.size(); i += 3)
        *text += std::to_string(mesh.indices[i]) + " " + std::to_string(mesh.indices[i + 1]) + " " +
                 std::to_string(mesh.indices[i + 2]) + "\n";
    *text += "}\n";
    // One number per triangle, so the count has to match the triangle count written in the header.
    for (size_t t = 0; t < mesh.indices.size() / 3; ++t)
        *text += "0 ";
    *text += "\n}\n";
}

// Writes the header with both counts, the vertices one per line, then the material block. Bone
// influences are not part of this record and are dropped, so a skinned mesh has to go through
// DMeshRecord.
std::string D3DMeshRecord(const t_mesh_builder& mesh, const std::string& shader)
{
    std::string text = "d3dmesh\n{ 4 1034 " + std::to_string(mesh.vertices.size()) + " " +
                       std::to_string(mesh.indices.size() / 3) + "\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n0\n";
    for (const t_mesh_vertex& v : mesh.vertices) {
        Append(&text, {v.p[0], v.p[1], v.p[2], v.n[0], v.n[1], v.n[2], v.uv[0], v.uv[1]});
        text += "\n";
    }
    MaterialBlock(mesh, shader, &text);
    return text;
}

std::string DMeshRecord(const t_mesh_builder& mesh, const std::string& shader)
{
    // The header states the total number of influences ahead of the vertices, so they are summed
    // in a pass of their own. The figure has 168 vertices, 36 of them with two bones, which makes
    // 204.
    size_t influences = 0;
    for (const t_mesh_vertex& v : mesh.vertices)
        influences += v.influences.size();
    std::string text = "dmesh\n{ 5 " + std::to_string(mesh.vertices.size()) + " " +
                       std::to_string(mesh.indices.size() / 3) + " " + std::to_string(influences) + " 1034 0\n";
    for (const t_mesh_vertex& v : mesh.vertices) {
        Append(&text, {v.p[0], v.p[1], v.p[2], v.n[0], v.n[1], v.n[2], v.uv[0], v.uv[1]});
        // Append has already left a space after the last coordinate. The count comes first, then a
        // bone and weight for each influence: a vertex shared equally by bones 5 and 1 ends in "2
        // 5 0.5  1 0.5 ".
        text += std::to_string(v.influences.size());
        for (const auto& [bone, weight] : v.influences) {
            text += " " + std::to_string(bone) + " ";
            Append(&text, {weight});
        }
        text += "\n";
    }
    MaterialBlock(mesh, shader, &text);
    return text;
}

// The box's half extents from "size" (x, y, z).
void BoxRecord(CRecipeParams& params, float fallback_x, float fallback_y, float fallback_z, t_recipe_result* result)
{
    // Only x and z are halved. The box is centred on the origin in those axes but stands on it in
    // y: sizes 3, 8, 8 give x from -1.5 to 1.5, y from 0 to 8 and z from -4 to 4. That is why the
    // car model lowers its wheels by their radius to centre them on their bones.
    const float x = params.Float("x", fallback_x, 0.01f, 100.0f) / 2;
    const float y = params.Float("y", fallback_y, 0.01f, 100.0f);
    const float z = params.Float("z", fallback_z, 0.01f, 100.0f) / 2;
    const std::string shader = params.Text("shader", "demo.shader");
    t_mesh_builder mesh;
    const float min[3] = {-x, 0, -z}, max[3] = {x, y, z};
    mesh.Box(min, max);
    result->text = D3DMeshRecord(mesh, shader);
}

} // namespace

void MakeBoxMesh(CRecipeParams& params, t_recipe_result* result) { BoxRecord(params, 1, 1, 1, result); }

void MakeShellMesh(CRecipeParams& params, t_recipe_result* result)
{
    // A spent cartridge: a square tube of eight shared corners along z from 0 to its length.
    const float length = params.Float("length", 0.5f, 0.3f, 10);
    const float half = params.Float("width", 0.1f, 0.01f, 10) / 2;
    const std::string shader = params.Text("shader", "all_nabojnice.shader");
    t_mesh_builder mesh;
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of corner choose the side: bit 0 is x, bit 1 is y and bit 2 is z. Corner 5
        // (binary 101) is at +half, -half, length. The index list below depends on this numbering.
        const float x = corner & 1 ? half : -half, y = corner & 2 ? half : -half, z = corner & 4 ? length : 0;
        // The normal points diagonally out from the tube's axis, 0.7071 being 1 / sqrt(2) to keep
        // it at unit length. As the faces share these corners, shading blends round the tube
        // instead of breaking at its edges.
        mesh.Add(x, y, z, x > 0 ? 0.7071f : -0.7071f, y > 0 ? 0.7071f : -0.7071f, 0, corner & 1 ? 1.0f : 0.0f,
                 corner & 4 ? 1.0f : 0.0f);
    }
    // Two triangles per face: the ends at z = 0 and at the full length, then the sides at -y, +y,
    // -x and +x.
    mesh.indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                    2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    result->text = D3DMeshRecord(mesh, shader);
}

void MakeGridMesh(CRecipeParams& params, t_recipe_result* result)
{
    const int cells = params.Int("cells", 8, 1, 30);
    const float size = params.Float("size", 8, 0.1f, 1000);
    const std::string shader = params.Text("shader", "demo.shader");
    t_mesh_builder mesh;
    // One more vertex than cells each way, so 8 cells take 81 vertices. Subtracting 0.5 centres
    // the grid: a size of 160 runs from -80 to 80 in steps of 20.
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            mesh.Add(size * (float(x) / float(cells) - 0.5f), 0, size * (float(z) / float(cells) - 0.5f), 0, 1, 0,
                     float(x) / float(cells), float(z) / float(cells));
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            // A row holds cells + 1 vertices, so c lies one row beyond a. With 8 cells the first
            // cell has a = 0, b = 1, c = 9, d = 10 and gives the triangles 0 9 1 and 1 9 10, both
            // facing up.
            const int a = z * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
        }
    result->text = D3DMeshRecord(mesh, shader);
}

void MakeCylinderMesh(CRecipeParams& params, t_recipe_result* result)
{
    const int segments = params.Int("segments", 16, 3, 64);
    const float radius = params.Float("radius", 0.5f, 0.01f, 100);
    const float height = params.Float("height", 1, 0.01f, 100);
    const std::string shader = params.Text("shader", "demo.shader");
    t_mesh_builder mesh;
    // The last step repeats the first position with u = 1 instead of 0. Without this seam the
    // final segment would squeeze the whole texture backwards into its width.
    for (int s = 0; s <= segments; ++s) {
        const float a = 2 * c_pi * float(s) / float(segments), c = std::cos(a), n = std::sin(a);
        mesh.Add(radius * c, 0, radius * n, c, 0, n, float(s) / float(segments), 1);
        mesh.Add(radius * c, height, radius * n, c, 0, n, float(s) / float(segments), 0);
    }
    for (int s = 0; s < segments; ++s) {
        // Vertices come in pairs, bottom then top, so segment s starts at 2 * s and the next pair
        // follows at a + 2. The repeated seam pair means the index needs no wrap.
        const int a = 2 * s;
        mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
    }
    for (const float y : {0.0f, height}) {
        // Tells the top cap from the bottom one by y alone, which relies on height being above 0.
        // The caps get their own rim vertices because their normals point along y, not outwards.
        const float ny = y > 0 ? 1.0f : -1.0f;
        const int centre = mesh.Add(0, y, 0, 0, ny, 0, 0.5f, 0.5f);
        for (int s = 0; s <= segments; ++s) {
            const float a = 2 * c_pi * float(s) / float(segments);
            mesh.Add(radius * std::cos(a), y, radius * std::sin(a), 0, ny, 0, 0.5f + 0.5f * std::cos(a),
                     0.5f + 0.5f * std::sin(a));
        }
        for (int s = 0; s < segments; ++s) {
            const int a = centre + 1 + s;
            // Seen from one side, the rim runs the same way on both caps, so the triangles are
            // reversed on one of them to make each cap face away from the cylinder.
            if (ny > 0)
                mesh.indices.insert(mesh.indices.end(), {centre, a + 1, a});
            else
                mesh.indices.insert(mesh.indices.end(), {centre, a, a + 1});
        }
    }
    result->text = D3DMeshRecord(mesh, shader);
}

void MakeHemisphereMesh(CRecipeParams& params, t_recipe_result* result)
{
    const int rings = params.Int("rings", 8, 2, 24);
    const int segments = params.Int("segments", 16, 3, 36);
    const float radius = params.Float("radius", 1, 0.01f, 1000);
    const std::string shader = params.Text("shader", "demo.shader");
    t_mesh_builder mesh;
    for (int r = 0; r <= rings; ++r) {
        // The angle goes from 0 at the top to a quarter turn at the rim. On ring 0 the sine is 0,
        // so all of that ring's vertices lie on the pole and differ in u and in little else.
        const float polar = 0.5f * c_pi * float(r) / float(rings), y = std::cos(polar), ring = std::sin(polar);
        for (int s = 0; s <= segments; ++s) {
            const float a = 2 * c_pi * float(s) / float(segments);
            const float nx = ring * std::cos(a), nz = ring * std::sin(a);
            mesh.Add(radius * nx, radius * y, radius * nz, nx, y, nz, float(s) / float(segments),
                     float(r) / float(rings));
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // Rings are segments + 1 vertices apart, the extra one being the texture seam. With 16
            // segments, ring 1 starts at 17. Next to the pole a and b coincide, so there a b c has
            // no area and b d c covers the cell.
            const int a = r * (segments + 1) + s, b = a + 1, c = a + segments + 1, d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, c, b, d, c});
        }
    result->text = D3DMeshRecord(mesh, shader);
}

void MakeRampMesh(CRecipeParams& params, t_recipe_result* result)
{
    const float w = params.Float("x", 2, 0.01f, 100) / 2;
    const float h = params.Float("y", 1, 0.01f, 100);
    const float l = params.Float("z", 4, 0.01f, 100);
    const std::string shader = params.Text("shader", "demo.shader");
    t_mesh_builder mesh;
    // The slope rises from z = 0 (height 0) to z = l (height h).
    const float slope_len = std::sqrt(h * h + l * l);
    // Perpendicular to the slope's direction (0, h, l), since l * h - h * l = 0, and divided by
    // its length. With h = 1 and l = 4 it is about (0, 0.97, -0.24): mostly up, tilted back
    // towards the low end.
    const float sn[3] = {0, l / slope_len, -h / slope_len};
    const float a[3] = {-w, 0, 0}, b[3] = {w, 0, 0}, c[3] = {w, h, l}, d[3] = {-w, h, l};
    mesh.Quad(a, b, c, d, sn);
    const float bottom[3] = {0, -1, 0}, back[3] = {0, 0, 1};
    const float e[3] = {-w, 0, l}, f[3] = {w, 0, l};
    mesh.Quad(e, f, b, a, bottom);
    mesh.Quad(f, e, d, c, back);
    // The two triangular sides, added directly because Quad needs four corners. Their corner
    // positions match in y and z, so the order is swapped for +x to make both face outwards.
    for (const float x : {-w, w}) {
        const float nx = x > 0 ? 1.0f : -1.0f;
        const int first = mesh.Add(x, 0, 0, nx, 0, 0, 0, 1);
        mesh.Add(x, 0, l, nx, 0, 0, 1, 1);
        mesh.Add(x, h, l, nx, 0, 0, 1, 0);
        if (nx > 0)
            mesh.indices.insert(mesh.indices.end(), {first, first + 2, first + 1});
        else
            mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
    }
    result->text = D3DMeshRecord(mesh, shader);
}

void MakeFigureMesh(CRecipeParams& params, t_recipe_result* result)
{
    const std::string shader = params.Text("shader", "demo.shader");
    t_mesh_builder mesh;
    // Each box on its bone of the biped skeleton (anim_recipes.cpp); the lower face, below the
    // eyes and a little ahead of the head, on the jaw, so that a face that speaks opens it.
    const int hips = SkeletonBoneIndex("Bip01 Pelvis"), chest = SkeletonBoneIndex("Bip01 Spine2");
    const int head = SkeletonBoneIndex("Bip01 Head"), jaw = SkeletonBoneIndex("Bip01 Jaw");
    const int left = SkeletonBoneIndex("Bip01 L UpperArm"), right = SkeletonBoneIndex("Bip01 R UpperArm");
    const float hips_min[3] = {-2.5f, 8.0f, -1.5f}, hips_max[3] = {2.5f, 11.0f, 1.5f};
    const float chest_min[3] = {-3.0f, 11.0f, -1.8f}, chest_max[3] = {3.0f, 15.0f, 1.8f};
    const float head_min[3] = {-1.2f, 16.2f, -1.2f}, head_max[3] = {1.2f, 18.0f, 1.2f};
    const float jaw_min[3] = {-1.0f, 15.4f, -0.8f}, jaw_max[3] = {1.0f, 16.2f, 1.4f};
    const float left_min[3] = {-7.5f, 13.5f, -0.8f}, left_max[3] = {-3.0f, 15.0f, 0.8f};
    const float right_min[3] = {3.0f, 13.5f, -0.8f}, right_max[3] = {7.5f, 15.0f, 0.8f};
    const float legs_min[3] = {-2.0f, 0.0f, -1.0f}, legs_max[3] = {2.0f, 8.0f, 1.0f};
    // Legs and hips both follow the pelvis bone, so the seam between them at y = 8 cannot open and
    // needs no shared weights.
    mesh.Box(legs_min, legs_max, hips);
    mesh.Box(hips_min, hips_max, hips);
    mesh.Box(chest_min, chest_max, chest);
    mesh.Box(head_min, head_max, head);
    mesh.Box(jaw_min, jaw_max, jaw);
    mesh.Box(left_min, left_max, left);
    mesh.Box(right_min, right_max, right);
    // Corners at the joints share their weight between the two bones.
    for (t_mesh_vertex& v : mesh.vertices) {
        // Reads the single influence Box gave the vertex, so every box above needs a bone index of
        // 0 or more. The limits pick out the box ends at the joints: the chest's corners at y = 11
        // pass the 11.5 test and those at 15 do not; the arms' inner ends at x = -3 and 3 pass,
        // the outer ends at 7.5 do not.
        const int bone = v.influences[0].first;
        if (bone == chest && v.p[1] < 11.5f)
            v.influences = {{chest, 0.5f}, {hips, 0.5f}};
        else if ((bone == left && v.p[0] > -3.5f) || (bone == right && v.p[0] < 3.5f))
            v.influences = {{bone, 0.5f}, {chest, 0.5f}};
    }
    result->text = DMeshRecord(mesh, shader);
}
