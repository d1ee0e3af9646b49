// Draw-call throughput of the Direct3D layer on the GL implementation at
// hand (llvmpipe in CI) against raw GL doing the same work: 10,000 small
// batches per frame, each after a change of texture, transform and render
// or stage states, as a scene of many small objects does. The raw-GL peer
// draws with the very programs the layer generates for those states (one
// per stage operation and lighting), sets only what changes, as a
// hand-written GL renderer would, in a GL context of its own; frames of the
// two alternate, and the layer's rate is reported as a share of the raw
// peer's (layer_to_gl, bench_device.h). The argument is how many batches in a row
// share a texture: 1 switches the texture at every draw, 64 stands for
// batches sorted by texture (llvmpipe copies its whole texture binding
// table into the frame at every texture change, which dominates the first).
#include <EGL/egl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_device.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_context.h"
#include "platform/d3d9/d3d9_conventions.h"
#include "platform/d3d9/d3d9_ffp.h"
#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d9_shader.h"
#include "platform/d3d9/d3d9_vertex_input.h"

namespace {

constexpr int kBatches = 10000;
constexpr UINT kSize = 256;

struct t_vertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
const t_vertex kQuad[4] = {{-0.5f, 0.5f, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                           {0.5f, 0.5f, 0, 0, 0, -1, 0xFFFFFFFF, 1, 0},
                           {-0.5f, -0.5f, 0, 0, 0, -1, 0xFFFFFFFF, 0, 1},
                           {0.5f, -0.5f, 0, 0, 0, -1, 0xFFFFFFFF, 1, 1}};
constexpr uint32_t kTexels[2] = {0x80FF8000u, 0xFF20C040u};

// What batch `i` changes: its place, texture, blending, stage operation,
// lighting and texture factor. Both peers draw exactly these.
struct t_batch {
    float x, y;
    int texture;
    bool blend, add, lighting;
    D3DCOLOR factor;
    int Program() const { return (add ? 1 : 0) + (lighting ? 2 : 0); }
};

t_batch Batch(int i, int texture_run)
{
    return {float(i % 40) / 20.0f - 1.0f, float(i / 40 % 40) / 20.0f - 1.0f, (i / texture_run) & 1,
            ((i >> 1) & 1) != 0, ((i >> 2) & 1) != 0, ((i >> 3) & 1) != 0, D3DCOLOR(i)};
}

// The world matrix of a batch: a small square at its place, depth 0.5.
D3DMATRIX World(const t_batch& batch)
{
    D3DMATRIX world = {};
    world.m[0][0] = world.m[1][1] = world.m[2][2] = 0.05f;
    world.m[3][0] = batch.x;
    world.m[3][1] = batch.y;
    world.m[3][2] = 0.5f;
    world.m[3][3] = 1.0f;
    return world;
}

// A headless device with the scene's resources and fixed states: two
// small textures, one quad in a vertex buffer, a light and a material.
struct t_layer_scene {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* textures[2] = {};
    IDirect3DVertexBuffer9* buffer = nullptr;

    bool Create()
    {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!(device = CreateBenchDevice(d3d, kSize)))
            return false;
        for (int t = 0; t < 2; ++t) {
            device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[t]);
            D3DLOCKED_RECT locked;
            textures[t]->LockRect(0, &locked, nullptr, 0);
            for (int i = 0; i < 64; ++i)
                static_cast<uint32_t*>(locked.pBits)[i] = kTexels[t];
            textures[t]->UnlockRect(0);
        }
        device->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &buffer);
        void* data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, kQuad, sizeof kQuad);
        buffer->Unlock();
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Direction = {0, 0, 1};
        device->SetLight(0, &light);
        device->LightEnable(0, 1);
        D3DMATERIAL9 material = {{1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
        device->SetMaterial(&material);
        device->SetFVF(kFvf);
        device->SetStreamSource(0, buffer, 0, sizeof(t_vertex));
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        return true;
    }

    // Sets every state of a batch, as an application does without knowing what changed.
    void Set(const t_batch& batch)
    {
        const D3DMATRIX world = World(batch);
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTexture(0, textures[batch.texture]);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, batch.blend);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTextureStageState(0, D3DTSS_COLOROP, batch.add ? D3DTOP_ADD : D3DTOP_MODULATE);
        device->SetRenderState(D3DRS_LIGHTING, batch.lighting);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, batch.factor);
    }

    ~t_layer_scene()
    {
        if (buffer)
            buffer->Release();
        for (IDirect3DTexture9* texture : textures)
            if (texture)
                texture->Release();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
};

// The layer's programs for the four batch kinds, with their u_ffp values:
// taken from a device set up as the layer benchmark's.
struct t_peer_program {
    std::string vertex, fragment;
    float values[kFfpUniformCount][4];
};

bool LayerPrograms(t_peer_program programs[4])
{
    t_layer_scene scene;
    if (!scene.Create())
        return false;
    t_vertex_input input;
    D3DFvfElements(kFvf, &input);
    for (int kind = 0; kind < 4; ++kind) {
        t_batch batch = Batch(0, 1);
        batch.add = kind & 1;
        batch.lighting = kind & 2;
        scene.Set(batch);
        t_ffp_key key;
        D3DFfpKey(scene.device->State(), input, false, &key);
        D3DFfpGenerate(key, &programs[kind].vertex, &programs[kind].fragment);
        D3DFfpUniforms(scene.device->State(), key, programs[kind].values);
    }
    return true;
}

// The raw-GL peer in a context of its own: the layer's programs with fixed
// attribute places, so that one vertex array serves all four, the two
// textures, and a framebuffer of the layer's back buffer's size.
struct t_gl_scene {
    std::unique_ptr<CGLContext> context;
    GLuint programs[4] = {};
    GLint ffp[4] = {};
    GLuint textures[2] = {}, target[2] = {}, fbo = 0, vao = 0, buffer = 0;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kSize) * kSize * 4);

    bool Create(const t_peer_program sources[4])
    {
        context = CGLContext::CreateHeadless();
        if (!context || !context->MakeCurrent())
            return false;
        for (int kind = 0; kind < 4; ++kind) {
            const GLuint vs = D3DCompileShaderObject(GL_VERTEX_SHADER, sources[kind].vertex.c_str());
            const GLuint fs = D3DCompileShaderObject(GL_FRAGMENT_SHADER, sources[kind].fragment.c_str());
            programs[kind] = glCreateProgram();
            glAttachShader(programs[kind], vs);
            glAttachShader(programs[kind], fs);
            const char* attributes[4] = {"in_POSITION0", "in_NORMAL0", "in_COLOR0", "in_TEXCOORD0"};
            for (GLuint a = 0; a < 4; ++a)
                glBindAttribLocation(programs[kind], a, attributes[a]);
            glLinkProgram(programs[kind]);
            glDeleteShader(vs);
            glDeleteShader(fs);
            glUseProgram(programs[kind]);
            ffp[kind] = glGetUniformLocation(programs[kind], "u_ffp");
            glUniform4fv(ffp[kind], kFfpUniformCount, &sources[kind].values[0][0]);
            glUniform1i(glGetUniformLocation(programs[kind], "u_s0"), 0);
            const D3DVIEWPORT9 viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
            float fix[2];
            D3DClipSpaceFixup(viewport, fix);
            glUniform2fv(glGetUniformLocation(programs[kind], "u_clip_fixup"), 1, fix);
        }
        glGenTextures(2, textures);
        for (int t = 0; t < 2; ++t) {
            const std::vector<uint32_t> texels(64, kTexels[t]);
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        glGenTextures(2, target);
        glBindTexture(GL_TEXTURE_2D, target[0]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, target[1]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kSize, kSize, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                     nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target[0], 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, target[1], 0);
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(t_vertex), reinterpret_cast<void*>(0));
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(t_vertex), reinterpret_cast<void*>(12));
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(t_vertex), reinterpret_cast<void*>(24));
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(t_vertex), reinterpret_cast<void*>(28));
        for (GLuint a = 0; a < 4; ++a)
            glEnableVertexAttribArray(a);
        glViewport(0, 0, kSize, kSize);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        return true;
    }

    void Frame(int texture_run)
    {
        context->MakeCurrent();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        int program = -1, texture = -1, blend = -1;
        for (int i = 0; i < kBatches; ++i) {
            const t_batch batch = Batch(i, texture_run);
            if (batch.Program() != program)
                glUseProgram(programs[program = batch.Program()]);
            if (batch.texture != texture)
                glBindTexture(GL_TEXTURE_2D, textures[texture = batch.texture]);
            if (int(batch.blend) != blend) {
                if ((blend = batch.blend))
                    glEnable(GL_BLEND);
                else
                    glDisable(GL_BLEND);
            }
            // World-view-projection and world-view are the world matrix
            // (view and projection are identities); normals take its
            // inverse transpose; then the texture factor.
            const D3DMATRIX world = World(batch);
            float values[kFfpTextureFactor + 1][4] = {};
            std::memcpy(values[kFfpWorldViewProjection], &world, sizeof world);
            std::memcpy(values[kFfpWorldView], &world, sizeof world);
            const float inverse_scale = 1.0f / world.m[0][0];
            for (int r = 0; r < 3; ++r) {
                values[kFfpNormalMatrix + r][r] = inverse_scale;
                values[kFfpNormalMatrix + r][3] = -world.m[3][r] * inverse_scale;
            }
            values[kFfpNormalMatrix + 3][3] = 1.0f;
            D3DColorToFloats(batch.factor, values[kFfpTextureFactor]);
            glUniform4fv(ffp[program], kFfpTextureFactor + 1, &values[0][0]);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glBindTexture(GL_TEXTURE_2D, target[0]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());  // waits for the frame
    }

    ~t_gl_scene()
    {
        if (!context || !context->MakeCurrent())
            return;
        for (GLuint program : programs)
            glDeleteProgram(program);
        glDeleteTextures(2, textures);
        glDeleteTextures(2, target);
        glDeleteFramebuffers(1, &fbo);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vao);
    }
};

void BM_SmallBatches(benchmark::State& state)
{
    const int texture_run = int(state.range(0));
    t_peer_program sources[4];
    t_gl_scene peer;  // goes after the scene, with its own context current
    t_layer_scene scene;
    if (!LayerPrograms(sources) || !scene.Create()) {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    // The layer's context, made current again before each of its frames.
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext layer_context = eglGetCurrentContext();
    const bool peer_ready = peer.Create(sources);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, layer_context);
    if (!peer_ready) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    IDirect3DDevice9* device = scene.device;
    IDirect3DSurface9 *back = nullptr, *copy = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
    auto frame = [&] {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, layer_context);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        for (int i = 0; i < kBatches; ++i) {
            scene.Set(Batch(i, texture_run));
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        device->EndScene();
        device->GetRenderTargetData(back, copy);  // waits for the frame
    };
    // The hit rate counts the untimed warm-up frames too.
    const t_d3d_program_cache_stats before = device->ProgramCacheStats();
    state.counters["layer_to_gl"] = PairedFrames(state, kBatches, frame, [&] { peer.Frame(texture_run); });
    const t_d3d_program_cache_stats after = device->ProgramCacheStats();
    const double lookups = double(after.hits - before.hits + after.misses - before.misses);
    state.counters["program_builds"] = double(after.misses - before.misses);
    state.counters["cache_hit_rate"] = lookups > 0 ? double(after.hits - before.hits) / lookups : 0.0;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, layer_context);
    copy->Release();
    back->Release();
}

// 20 pairs of frames (200,000 draws of each) in every repetition: the ratio
// is a median over that many pairs, not over the two or three that a time
// budget leaves when a frame takes 100 ms or more.
BENCHMARK(BM_SmallBatches)->Arg(1)->Arg(64)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
