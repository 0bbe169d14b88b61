// The OpenGL entry points: through libepoxy on the desktop (OpenGL 3.3 core), emscripten's own in
// the browser (OpenGL ES 3.0, which is WebGL 2). This is the renderer's one switch between the
// two; only render/ includes this.
#pragma once

#ifdef __EMSCRIPTEN__
#define BROADSIDE_GLES 1
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include <cstddef>
#include <string>

namespace render::gl {

/// Compiles and links a vertex and a fragment shader; throws std::runtime_error with the log.
/// Each source is written for GL 3.3 core; kShaderHeader goes first (in place of a "#version"
/// line the source opens with, if any), so the same shaders serve GL ES 3.0.
GLuint program(const char* name, const std::string& vertex, const std::string& fragment);

/// A new 2D texture, left bound, filtered linearly and clamped at its edges (every texture the
/// renderer draws: the font, canvas pictures, the scene stretched over the window). `pixels` may
/// be null for one that is drawn into.
GLuint texture2D(GLint internalFormat, int width, int height, GLenum format, const void* pixels);

/// Feeds vertex attribute `location` with `components` floats at `offset` bytes into each vertex of
/// `stride` bytes, from the buffer bound to GL_ARRAY_BUFFER, into the bound vertex array.
void floatAttribute(GLuint location, GLint components, size_t stride, size_t offset);

/// The first lines of every shader this build compiles. ES needs the precisions: the fog and the
/// waves are computed from world positions far from the origin, so floats are highp.
#ifdef BROADSIDE_GLES
inline constexpr const char* kShaderHeader =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
inline constexpr const char* kShaderHeader = "#version 330 core\n";
#endif

}  // namespace render::gl
