// The OpenGL declarations the Direct3D layer uses: the core-profile header
// with prototypes; entry points come from libOpenGL (glvnd).
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

// GL_EXT_texture_filter_anisotropic (core only from 4.6).
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

// Texture unit the layer binds textures on for uploads and read-backs, away
// from the 16 sampler units the draw path uses.
constexpr unsigned kD3D9ScratchTextureUnit = 20;
