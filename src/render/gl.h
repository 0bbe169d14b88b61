// The OpenGL entry points, through libepoxy. Only render/ includes this.
#pragma once

#include <epoxy/gl.h>

#include <string>

namespace render::gl {

/// Compiles and links a vertex and a fragment shader; throws std::runtime_error with the log.
GLuint program(const char* name, const std::string& vertex, const std::string& fragment);

}  // namespace render::gl
