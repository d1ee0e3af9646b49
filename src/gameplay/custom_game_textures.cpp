// CCustomGame: the pictures it keeps on the render device: the white texture
// of the screen plane for the main loop, and the three sniper scope views
// from the first level start on.
#include "gameplay/custom_game.h"

#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "render/rend_device.h"

namespace {

constexpr const char* kWhiteTexturePath = "DATA\\TEXTURES\\white.tga";
// The position in this list is the index GetSniperScopeTexture takes, so reordering the paths
// changes which scope is shown.
constexpr const char* const kScopeTexturePaths[CCustomGame::kScopeCount] = {
    "DATA\\TEXTURES\\GUI\\SNIPERS\\dragunovSniperScope_1024.tga",
    "DATA\\TEXTURES\\GUI\\SNIPERS\\Remington700pssScope_1024.tga",
    "DATA\\TEXTURES\\GUI\\SNIPERS\\M16SniperScope_1024.tga",
};
constexpr uint32_t kScopeTextureFlags = 0x2028;

}  // namespace

void CCustomGame::LoadWhiteTexture()
{
    CMultiFileSystem* files = GetCore() ? GetCore()->GetFileSystem() : nullptr;
    // After this report the handle stays as it was, and OnEndMainLoop skips the release when it is
    // 0.
    if (!files || !files->FileExists(kWhiteTexturePath)) {
        Error("Texture \"%s\" does not load: the screen plane goes without it", kWhiteTexturePath);
        return;
    }
    // A handle already held is kept, since loading over it would lose the only reference to
    // release.
    if (CRendDevice* device = GetRenderDevice(); device && !m_white_texture)
        m_white_texture = device->LoadTexture(kWhiteTexturePath, 0);
}

int CCustomGame::OnEndMainLoop(CGameObjectEvent* event)
{
    if (CRendDevice* device = GetRenderDevice(); device && m_white_texture)
        device->ReleaseTexture(m_white_texture);
    // Cleared even without a device, so that a later LoadWhiteTexture can load again.
    m_white_texture = 0;
    return CClientGame::OnEndMainLoop(event);
}

void CCustomGame::LoadScopeTextures()
{
    CRendDevice* device = GetRenderDevice();
    // Repeated calls are harmless: only slots still at 0 are loaded, and without a device the loop
    // does not run.
    for (int32_t i = 0; device && i < kScopeCount; ++i)
        if (!m_scope_textures[i])
            m_scope_textures[i] = device->LoadTexture(kScopeTexturePaths[i], kScopeTextureFlags);
}

void CCustomGame::ReleaseScopeTextures()
{
    CRendDevice* device = GetRenderDevice();
    for (TexHandle& texture : m_scope_textures) {
        if (device && texture)
            device->ReleaseTexture(texture);
        texture = 0;
    }
}

TexHandle CCustomGame::GetSniperScopeTexture(int32_t index) const
{
    // 0 means either an index out of range or a scope that is not loaded.
    return index >= 0 && index < kScopeCount ? m_scope_textures[index] : 0;
}
