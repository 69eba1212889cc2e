/*
 * Compiles a vertex and a fragment shader and links them into one GL program, logging what fails
 * and carrying on. A failed compile still hands its shader to the link, so one bad source can log
 * both a compile and a link error.
 */
#include "engine/backend/desktop/gl_program.h"

#include "engine/core/log.h"

#include <epoxy/gl.h>

namespace engine::desktop {

namespace {
unsigned Compile(GLenum kind, const std::string& source, const char* who) {
  const GLuint s = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::Error(std::string(who) + ": a shader does not compile: " + log);
  }
  return s;
}
}  // namespace

unsigned LinkProgram(const std::string& vertex, const std::string& fragment, const char* who) {
  const GLuint p = glCreateProgram();
  const GLuint v = Compile(GL_VERTEX_SHADER, vertex, who), f = Compile(GL_FRAGMENT_SHADER, fragment, who);
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // A shader deleted while attached is only marked; GL frees it when the program goes, so callers
  // own just the program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    Log::Error(std::string(who) + ": a shader program does not link: " + log);
  }
  return p;
}

}  // namespace engine::desktop
