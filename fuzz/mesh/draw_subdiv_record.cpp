// Subdivided draw-mesh records from arbitrary bytes. The first byte's low
// bit picks the binarized form; the rest is the token stream. Whatever
// loads must be a tree whose walks, checks and triangles stay inside the
// arrays, and must read back the same after it is written again.
#include "../core/quiet_kernel.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "mesh/subdiv/draw_subdiv.h"
#include "mesh/subdiv/subdiv_indices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Impl = CMeshDrawSubdivImpl;

// Positions of every 16-bit vertex index on a line.
class CLineVertices : public CMeshDrawSubdivVertices {
public:
    Vec3 GetPosition(int i) override
    {
        if (i < 0 || i > 0xFFFF)
            abort();
        return Vec3(float(i), 0.0f, 0.0f);
    }
};

int LoadFrom(Impl& mesh, const void* bytes, size_t length, int binary)
{
    CSourceMem source;
    source.SetData(static_cast<const char*>(bytes), length);
    CTextLexer text(CTextLexer::EXTENDED);
    CBinLexer bin(CTextLexer::EXTENDED);
    CIStream stream;
    stream.OpenSource("fuzz", &source, binary ? static_cast<CLexer*>(&bin) : &text, binary);
    return mesh.Load(&stream, 0, std::make_unique<CMeshDrawSubdivMemIndices>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    if (size < 1)
        return 0;
    const int binary = data[0] & 1;
    Impl mesh;
    if (!LoadFrom(mesh, data + 1, size - 1, binary))
        return 0;

    mesh.CheckBoxes();
    CLineVertices vertices;
    mesh.CheckTriangles(&vertices);
    Impl::t_vis_request request;
    for (int k = 0; k < 6; ++k)
        request.planes[k][3] = 1.0f;
    request.planes[0][0] = 1.0f;  // x >= -1
    std::vector<Impl::t_visible_element> out;
    mesh.GetVisibleElements(request, &out);
    mesh.GetVisibleElementsOccl(request, &out);
    std::vector<Impl::t_index_triple> triangles;
    mesh.GetTriangles(&triangles);
    if (int(triangles.size()) > mesh.GetTriangleCount())
        abort();

    // Written again, the mesh reads back with the same arrays.
    CTextLexer lexer(CTextLexer::EXTENDED);
    COStreamMem written;
    written.SetMode(binary, &lexer);
    if (!mesh.Write(&written, nullptr))
        abort();
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    written.GetFile()->GetData(&bytes, &length);
    Impl again;
    if (!LoadFrom(again, bytes, length, binary) || again.GetNodes().size() != mesh.GetNodes().size() ||
        again.GetElements().size() != mesh.GetElements().size() || again.GetLeafLinks() != mesh.GetLeafLinks() ||
        again.GetIndexCount() != mesh.GetIndexCount())
        abort();
    return 0;
}
