/*
 * Builds linked GL programs from shader sources and wraps the setup calls for textures and vertex
 * attributes. Each program compiles its two stages with this build's header in front, then links
 * them; a failed compile or link throws with the driver's log. The calls act on the current GL
 * context, and the ids returned are the caller's to delete.
 */
#include "render/gl.h"

#include <stdexcept>

namespace render::gl {

namespace {

// The source with its "#version" line (if any) replaced by this build's header.
std::string withHeader(const std::string& source) {
  size_t body = 0;
  if (source.rfind("#version", 0) == 0) {
    // For "#version 330 core\n..." the newline is at 17, so the body starts at 18. A version line
    // with no newline leaves an empty body.
    body = source.find('\n');
    body = body == std::string::npos ? source.size() : body + 1;
  }
  return kShaderHeader + source.substr(body);
}

GLuint compile(const char* name, GLenum type, const std::string& source) {
  const GLuint s = glCreateShader(type);
  const std::string full = withHeader(source);
  const char* text = full.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    throw std::runtime_error(std::string("shader ") + name + ": " + log);
  }
  return s;
}

}  // namespace

GLuint program(const char* name, const std::string& vertex, const std::string& fragment) {
  const GLuint vs = compile(name, GL_VERTEX_SHADER, vertex);
  const GLuint fs = compile(name, GL_FRAGMENT_SHADER, fragment);
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // A shader still attached is only marked for deletion, so the linked program keeps working and
  // both go when it is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    glDeleteProgram(p);
    throw std::runtime_error(std::string("program ") + name + ": " + log);
  }
  return p;
}

void floatAttribute(GLuint location, GLint components, size_t stride, size_t offset) {
  glEnableVertexAttribArray(location);
  glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                        reinterpret_cast<void*>(offset));
}

GLuint texture2D(GLint internalFormat, int width, int height, GLenum format, const void* pixels) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE,
               pixels);
  // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps: without this the
  // texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

}  // namespace render::gl
