// Operations of the later parts of the Direct3D 9 device: the device's life
// (scenes, presentation, reset, state blocks, cursor, debug font), transforms,
// lights, draws and debug drawing, buffers, render targets and captures. Each
// answers its failure value (0, null, or nothing) until its part is built.
#include "render/dx8/rend_device_dx8.h"

// ---- set-up and presentation ----

CParticleStream* CRendDeviceDX8::GetParticleRenderer()
{
    // The answer is null, so a caller has to test it before use.
    return nullptr;
}

int CRendDeviceDX8::LockBuffer(int, int* pitch, void** bits)
{
    *pitch = -1;
    *bits = nullptr;
    // The outputs are set to a pitch of -1 and null bits, so a caller that ignores the 0 does not
    // go on with stale values. Both pointers must be valid.
    return 0;
}

int CRendDeviceDX8::UnlockBuffer(int)
{
    // LockBuffer grants no lock, so there is nothing to undo.
    return 0;
}

int CRendDeviceDX8::Present(int* lost)
{
    // The flag is cleared although the result is 0, so the caller sees a failure that is not a
    // lost device. The pointer may be null.
    if (lost)
        *lost = 0;
    return 0;
}

int CRendDeviceDX8::PresentBackBuffer(int* lost)
{
    // As in Present, failure is reported without claiming a lost device.
    if (lost)
        *lost = 0;
    return 0;
}

int CRendDeviceDX8::DrawText(int, int, int, int, int, const char*, ...)
{
    // The format and its arguments are not read.
    return 0;
}

int CRendDeviceDX8::DrawText3D(int, int, int, const char*, ...)
{
    return 0;
}

int CRendDeviceDX8::FlushLines2D()
{
    // AddLine2D queues nothing, so there is no batch to draw and the answer is 0.
    return 0;
}

int CRendDeviceDX8::FlushLines3D()
{
    return 0;
}

// The line is dropped, with no result to tell the caller.
void CRendDeviceDX8::AddLine2D(float, float, float, float, uint32_t) {}

void CRendDeviceDX8::AddLine3D(const Vec3&, const Vec3&, uint32_t) {}

int CRendDeviceDX8::BeginScene()
{
    // The nesting count is left alone, so a 0 here needs no matching EndScene.
    return 0;
}

int CRendDeviceDX8::EndScene(int)
{
    return 0;
}

int CRendDeviceDX8::IsInScene()
{
    // This reads the nesting count, which BeginScene and EndScene here do not change.
    return m_scene_nesting > 0 ? 1 : 0;
}

// ---- vertex and index buffers ----

t_vb_record* CRendDeviceDX8::CreateVertexBuffer(int, uint32_t, uint32_t)
{
    // A null record means that no buffer exists.
    return nullptr;
}

void CRendDeviceDX8::ReleaseVertexBuffer(t_vb_record*) {}

void* CRendDeviceDX8::LockVertexBuffer(t_vb_record*, int, int, int, int, int)
{
    // The caller must test for null before writing vertices.
    return nullptr;
}

void* CRendDeviceDX8::LockVertexBufferAll(t_vb_record*, int, int)
{
    return nullptr;
}

int CRendDeviceDX8::UnlockVertexBuffer(t_vb_record*)
{
    // No lock was handed out, so a 0 here loses no data.
    return 0;
}

t_ib_record* CRendDeviceDX8::CreateIndexBuffer(int, uint32_t)
{
    // As for vertex buffers, null is the failure answer.
    return nullptr;
}

int CRendDeviceDX8::ReleaseIndexBuffer(t_ib_record*)
{
    return 0;
}

void* CRendDeviceDX8::LockIndexBuffer(t_ib_record*, int, int, int, int, int)
{
    // No index memory is given, so the caller must not write through the result.
    return nullptr;
}

void* CRendDeviceDX8::LockIndexBufferAll(t_ib_record*, int, int)
{
    return nullptr;
}

int CRendDeviceDX8::UnlockIndexBuffer(t_ib_record*)
{
    return 0;
}

// ---- transforms ----

int CRendDeviceDX8::SetPerspective(float, float, float, float)
{
    return 0;
}

int CRendDeviceDX8::SetPerspectiveFov(float, float, float)
{
    return 0;
}

int CRendDeviceDX8::PushWorldMatrix(const t_matrix34&, int)
{
    // Nothing is pushed, so PopWorldMatrix has nothing to restore and the pair stays balanced.
    return 0;
}

int CRendDeviceDX8::PopWorldMatrix()
{
    return 0;
}

int CRendDeviceDX8::GetTransform(int, Matrix44*)
{
    // The matrix is not written; on 0 the caller must not read it.
    return 0;
}

int CRendDeviceDX8::SetTransform(int, const Matrix44&)
{
    return 0;
}

int CRendDeviceDX8::SetTransform3x4(int, const t_matrix34&)
{
    return 0;
}

int CRendDeviceDX8::GetWorldViewProjection(Matrix44*)
{
    // The output is left as the caller passed it.
    return 0;
}

int CRendDeviceDX8::GetInverseView(Matrix44*)
{
    return 0;
}

int CRendDeviceDX8::ProjectPoints(const void*, int, void*, int, int, int*)
{
    // Neither the projected points nor the last output is written, so the result has to be checked
    // before they are used.
    return 0;
}

int CRendDeviceDX8::InvalidateTransformCaches()
{
    return 0;
}

// ---- material, viewport, clip planes and lights ----

int CRendDeviceDX8::SetMaterial(const float*, const float*, const float*, const float*, float)
{
    return 0;
}

int CRendDeviceDX8::GetMaterial(float*, float*, float*, float*, float*)
{
    // None of the five outputs is filled.
    return 0;
}

int CRendDeviceDX8::SetViewport(const t_viewport&)
{
    return 0;
}

int CRendDeviceDX8::GetViewport(t_viewport*)
{
    // The viewport keeps whatever it held before the call.
    return 0;
}

uint32_t CRendDeviceDX8::GetClipPlaneMask()
{
    // A mask of 0 has no plane's bit set.
    return 0;
}

int CRendDeviceDX8::SetClipPlaneMask(uint32_t)
{
    return 0;
}

int CRendDeviceDX8::GetClipPlane(int, float*)
{
    return 0;
}

int CRendDeviceDX8::SetClipPlane(int, const float*)
{
    return 0;
}

int CRendDeviceDX8::GetClipPlaneCount()
{
    // With a count of 0, a loop over the clip planes does not run.
    return 0;
}

int CRendDeviceDX8::EnableLighting(int)
{
    return 0;
}

int CRendDeviceDX8::GetLight(int, t_light*)
{
    // The light structure is left unfilled.
    return 0;
}

int CRendDeviceDX8::SetLight(int, const t_light&)
{
    return 0;
}

int CRendDeviceDX8::EnableLight(int, int)
{
    return 0;
}

int CRendDeviceDX8::IsLightEnabled(int)
{
    // The answer is 0 for any light index, valid or not.
    return 0;
}

// ---- state blocks ----

int CRendDeviceDX8::BeginStateBlock()
{
    return 0;
}

IDirect3DStateBlock9* CRendDeviceDX8::EndStateBlock()
{
    // Null stands for no recorded block, and so there is none to apply or delete later.
    return nullptr;
}

int CRendDeviceDX8::ApplyStateBlock(IDirect3DStateBlock9*)
{
    return 0;
}

int CRendDeviceDX8::DeleteStateBlock(IDirect3DStateBlock9*)
{
    return 0;
}

int CRendDeviceDX8::CaptureStateBlock(IDirect3DStateBlock9*)
{
    return 0;
}

// ---- draw calls and shaders ----

int CRendDeviceDX8::DrawIndexedPrimitiveUP(int, uint32_t, const void*, int, const void*, int, int)
{
    // The vertex and index memory is not read, and no statistics are counted.
    return 0;
}

int CRendDeviceDX8::DrawPrimitiveUP(int, uint32_t, const void*, int)
{
    return 0;
}

int CRendDeviceDX8::SetVertexShaderHandle(VShaderHandle)
{
    return 0;
}

int CRendDeviceDX8::SetVertexShader(VShaderHandle)
{
    return 0;
}

VShaderHandle CRendDeviceDX8::CreateVertexShader(const char*)
{
    // Zero is the failure handle; it carries neither the slot bit nor the declaration bit.
    return 0;
}

int CRendDeviceDX8::ReleaseVertexShader(VShaderHandle)
{
    return 0;
}

int CRendDeviceDX8::SetFVF(uint32_t)
{
    return 0;
}

int CRendDeviceDX8::SetPixelShader(IDirect3DPixelShader9*)
{
    return 0;
}

IDirect3DPixelShader9* CRendDeviceDX8::CreatePixelShader(const char*)
{
    // The caller receives no reference, so none has to be released.
    return nullptr;
}

int CRendDeviceDX8::ReleasePixelShader(IDirect3DPixelShader9*)
{
    return 0;
}

int CRendDeviceDX8::SetVertexShaderCounted(VShaderHandle)
{
    return 0;
}

int CRendDeviceDX8::PushPixelShader(IDirect3DPixelShader9*)
{
    // The stack is not touched, so a refused push must not be followed by a pop.
    return 0;
}

int CRendDeviceDX8::PopPixelShader()
{
    return 0;
}

int CRendDeviceDX8::SetPixelShaderConstants(int, const float*, int)
{
    return 0;
}

int CRendDeviceDX8::SetVertexShaderConstants(int, const float*, int)
{
    return 0;
}

int CRendDeviceDX8::DrawIndexedBuffers(int, t_vb_record*, t_ib_record*, int)
{
    return 0;
}

int CRendDeviceDX8::DrawPrimitive(int, int, int, int)
{
    return 0;
}

int CRendDeviceDX8::DrawIndexedPrimitive(int, int, int, int, int)
{
    return 0;
}

// There is no result to check, and calling this has no effect.
void CRendDeviceDX8::InvalidateVertexSizeCache() {}

// ---- streams and vertex declarations ----

int CRendDeviceDX8::SetStreamSource(int, t_vb_record*)
{
    return 0;
}

int CRendDeviceDX8::SetIndices(t_ib_record*)
{
    return 0;
}

uint32_t CRendDeviceDX8::CreateVertexDeclarationWithStreams(const t_vertex_element_stream*, int)
{
    // Zero is never a usable declaration number, so callers can test for it.
    return 0;
}

uint32_t CRendDeviceDX8::CreateVertexDeclaration(const t_vertex_element*, int)
{
    return 0;
}

uint32_t CRendDeviceDX8::GetVertexDecl(uint32_t)
{
    // The answer 0 is the same for every engine format.
    return 0;
}

int CRendDeviceDX8::SetVertexDeclaration(uint32_t)
{
    return 0;
}

// ---- texture surfaces, render targets and cursor ----

int CRendDeviceDX8::CopyBackBuffer(const RECT*, IDirect3DSurface9*, const RECT*)
{
    return 0;
}

CRenderTargetTexture* CRendDeviceDX8::CreateRenderTargetTexture(int, int, int, int, int)
{
    // Null means no texture was made; the caller must not draw into it.
    return nullptr;
}

void CRendDeviceDX8::DestroyRenderTargetTexture(CRenderTargetTexture*) {}

// Both outputs get a default Vec3 whatever the screen point and matrix are, so they hold defined
// values but no usable ray. Neither pointer may be null.
void CRendDeviceDX8::ScreenToRay(float, float, const Matrix44&, Vec3* origin, Vec3* direction)
{
    *origin = Vec3();
    *direction = Vec3();
}

int CRendDeviceDX8::SetCursorImage(int, int, IDirect3DBaseTexture9*)
{
    // The texture is not referenced, so the caller's ownership is unchanged.
    return 0;
}

int CRendDeviceDX8::SetHardwareCursor(int)
{
    return 0;
}

int CRendDeviceDX8::SetCursorPosition(int, int)
{
    return 0;
}

void CRendDeviceDX8::HideCursor(int) {}

// ---- debug drawing and captures ----

int CRendDeviceDX8::DrawPolygonOutlineD(const double*, int, int, uint32_t)
{
    // The points are not read, so any stride and count are accepted and answered with 0.
    return 0;
}

int CRendDeviceDX8::DrawPolygonOutline(const float*, int, int, uint32_t)
{
    return 0;
}

int CRendDeviceDX8::DrawPolygonD(const double*, int, int, uint32_t)
{
    return 0;
}

int CRendDeviceDX8::DrawPolygon(const float*, int, int, uint32_t)
{
    return 0;
}

int CRendDeviceDX8::SaveBufferTGA(int, const char*)
{
    // No file is written.
    return 0;
}

int CRendDeviceDX8::DrawNormals(const float*, int, int, uint32_t)
{
    return 0;
}

int CRendDeviceDX8::SaveScreenshot(const char*, int, int)
{
    // The caller learns from the 0 that there is no image on disk.
    return 0;
}

// ---- device state and queries ----

int CRendDeviceDX8::IsDeviceReady()
{
    // The answer is not ready, whatever state m_device is in.
    return 0;
}

int CRendDeviceDX8::CanResetDevice()
{
    return 0;
}

int CRendDeviceDX8::ResetDevice()
{
    // No device object is touched, so existing resources stay as they are.
    return 0;
}

t_occlusion_query* CRendDeviceDX8::CreateOcclusionQuery()
{
    // A null query means that visibility cannot be measured, so the caller needs another way to
    // decide.
    return nullptr;
}

int CRendDeviceDX8::DeleteOcclusionQuery(t_occlusion_query*)
{
    return 0;
}

int CRendDeviceDX8::BeginOcclusionQuery(t_occlusion_query*)
{
    return 0;
}

int CRendDeviceDX8::EndOcclusionQuery(t_occlusion_query*)
{
    return 0;
}

int CRendDeviceDX8::GetOcclusionQueryResult(t_occlusion_query*, uint32_t* pixels, int)
{
    *pixels = 0;
    // The pixel count is set to 0 together with the failure answer. Only the result tells this
    // from an object that is fully hidden, so it must be checked first. The pointer must be valid.
    return 0;
}

int CRendDeviceDX8::BeginDeviceReset()
{
    // No reset is started, so nothing needs restoring afterwards.
    return 0;
}

int CRendDeviceDX8::EndDeviceReset()
{
    return 0;
}

// ---- construction and reset steps ----

int CRendDeviceDX8::SetDefaultStates()
{
    // No render state is changed.
    return 0;
}

int CRendDeviceDX8::CreateDeviceObjects()
{
    return 0;
}

int CRendDeviceDX8::ToggleFullscreen(int, int, int, int)
{
    // The window and display mode stay as they are.
    return 0;
}

int CRendDeviceDX8::CreateDebugFont()
{
    return 0;
}

int CRendDeviceDX8::DestroyDebugFont()
{
    // m_debug_font is left untouched.
    return 0;
}
