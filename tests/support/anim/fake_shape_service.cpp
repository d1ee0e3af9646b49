/*
 * Keeps fake shapes in a registry by name, so that a test can follow a shape from creation to
 * release. CreateShape makes an object outside the registry, ReadShape fills it, and RegisterShape
 * enters it with one reference; from then on AcquireShape adds references and ReleaseShape drops
 * them. Shapes count themselves in the service's m_live through a pointer, so no shape may outlive
 * the service.
 */
#include "support/anim/fake_shape_service.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "render/rend_device.h"

namespace anim_test {

CFakeShape::CFakeShape(std::string name, std::string source_name, int* live)
    : m_name(std::move(name)), m_source_name(std::move(source_name)), m_live(live)
{
    ++*m_live;
}

CFakeShape::~CFakeShape() { --*m_live; }

CFakeShapeService::CFakeShapeService() : m_previous(SetAnimShapeService(this)) {}

CFakeShapeService::~CFakeShapeService()
{
    // Puts back what was installed at construction, so nested services must be destroyed in
    // reverse order.
    SetAnimShapeService(m_previous);
    for (auto& entry : m_registry)
        delete entry.second.first;
}

CBaseObject* CFakeShapeService::AcquireShape(CEngineCore*, const char* name)
{
    auto found = name ? m_registry.find(name) : m_registry.end();
    if (found == m_registry.end())
        return nullptr;
    ++found->second.second;
    return found->second.first;
}

CBaseObject* CFakeShapeService::CreateShape(CEngineCore*, const char* name, const char* source_name)
{
    return m_make_shapes ? new CFakeShape(name, source_name, &m_live) : nullptr;
}

int CFakeShapeService::ReadShape(CBaseObject* shape, CIStream* stream, const t_mesh_lookup& meshes)
{
    auto* fake = static_cast<CFakeShape*>(shape);
    // The declarators are evaluated left to right, which keeps the four reads in the order of the
    // definition.
    CToken open = stream->NextToken(), usable = stream->NextToken(), mesh = stream->NextToken(),
           close = stream->NextToken();
    const int ok = open.kind == TK_LBRACE && usable.kind == TK_INTEGER && mesh.kind == TK_STRING &&
                   close.kind == TK_RBRACE;
    if (ok) {
        fake->m_usable = usable.value.i;
        fake->m_mesh_name = mesh.text ? mesh.text : "";
        fake->m_mesh = meshes(fake->m_mesh_name.c_str());
    }
    // The tokens are cleared on failure as well, and only after the mesh name has been copied out
    // of its token.
    for (CToken* token : {&open, &usable, &mesh, &close})
        token->Clear();
    return ok;
}

int CFakeShapeService::IsShapeUsable(CBaseObject* shape) { return static_cast<CFakeShape*>(shape)->m_usable; }

int CFakeShapeService::RegisterShape(CEngineCore*, CBaseObject* shape)
{
    auto* fake = static_cast<CFakeShape*>(shape);
    // emplace leaves an existing entry alone, so a second shape of the same name answers 0 and
    // stays outside the registry.
    return m_registry.emplace(fake->m_name, std::make_pair(fake, 1)).second ? 1 : 0;
}

void CFakeShapeService::ReleaseShape(CEngineCore*, CBaseObject* shape)
{
    auto* fake = static_cast<CFakeShape*>(shape);
    auto found = m_registry.find(fake->m_name);
    // The pointer is compared as well as the name: a shape refused as a duplicate is deleted here
    // without touching the count of the one registered under that name.
    if (found == m_registry.end() || found->second.first != fake) {
        delete fake;
        return;
    }
    if (--found->second.second == 0) {
        delete fake;
        m_registry.erase(found);
    }
}

const char* CFakeShapeService::GetShapeName(CBaseObject* shape) { return static_cast<CFakeShape*>(shape)->m_name.c_str(); }

const char* CFakeShapeService::GetShapeSourceName(CBaseObject* shape)
{
    return static_cast<CFakeShape*>(shape)->m_source_name.c_str();
}

int CFakeShapeService::WriteShape(CBaseObject* shape, COStream* stream)
{
    auto* fake = static_cast<CFakeShape*>(shape);
    stream->BeginBlock();
    const int ok = stream->WriteInt(fake->m_usable) && stream->WriteString(fake->m_mesh_name.c_str());
    stream->EndBlock();
    return ok;
}

void CFakeShapeService::DrawShape(CBaseObject* shape, CRendDevice* device, uint32_t colour)
{
    m_draws.emplace_back(shape, colour);
    // A draw without a device or a world transform adds no matrix, so m_draws and m_draw_worlds
    // share indices only while each draw has supplied one.
    Matrix44 world;
    if (device && device->GetTransform(TRANSFORM_WORLD, &world))
        m_draw_worlds.push_back(world);
}

int CFakeShapeService::RefCount(const std::string& name) const
{
    auto found = m_registry.find(name);
    return found == m_registry.end() ? 0 : found->second.second;
}

} // namespace anim_test
