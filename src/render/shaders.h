// Shaders: the GLSL sources of the renderer's programs, kept as files in render/shaders/ and built
// into the library as strings (cmake/embed_shaders.cmake), so the native and the browser build
// carry the same text.
//
// Contract
// - No source opens with a "#version" line: gl::program puts this build's header first (GL 3.3
//   core, or GL ES 3.0 with its precisions), and any #define a program needs goes between.
// - kCommon is not a shader of its own: the fog, the sky's colours and the water's shading, put
//   before the body of every fragment shader that draws the scene (sky, meshes, sea, particles).
// - kMeshVertex reads INSTANCE_VEC4S, the size of its uniform block in vec4s; kMeshFragment shades
//   water when SEA is defined and solid meshes when it is not.
#pragma once

namespace render::shaders {

extern const char* const kCommon;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
extern const char* const kParticlesVertex;
extern const char* const kParticlesFragment;
extern const char* const kStretchVertex;
extern const char* const kStretchFragment;
extern const char* const kUiVertex;
extern const char* const kUiFragment;

}  // namespace render::shaders
