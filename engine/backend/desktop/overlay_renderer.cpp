/*
 * Draws flat coloured boxes given in pixels from the top left corner, blended over what is already
 * in the framebuffer. The constructor fixes the vertex layout once; each Draw turns the boxes into
 * triangles, refills the one buffer and issues a single draw call.
 */
#include "engine/backend/desktop/overlay_renderer.h"

#include "engine/backend/desktop/gl_program.h"

#include "engine/core/log.h"

#include <epoxy/gl.h>

#include <string>

namespace engine::desktop {

namespace {

// Maps pixels to clip space and flips y: on a 1280 by 720 screen, (0, 0) becomes (-1, 1) and (640,
// 360) becomes (0, 0).
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPixel;
layout(location = 1) in vec4 aColor;
uniform vec2 uScreen;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = vec4(aPixel.x / uScreen.x * 2.0 - 1.0, 1.0 - aPixel.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

constexpr const char* kFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

}  // namespace

OverlayRenderer::OverlayRenderer() {
  program_ = LinkProgram(kVertex, kFragment, "overlay");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnableVertexAttribArray(0);
  // The attribute pointer records the buffer bound at this moment, so vbo_ must be bound before
  // it. A vertex is six floats: x, y, then RGBA.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
  glBindVertexArray(0);
}

OverlayRenderer::~OverlayRenderer() {
  glDeleteBuffers(1, &vbo_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(program_);
}

void OverlayRenderer::Draw(const std::vector<OverlayQuad>& quads, int width, int height) {
  if (quads.empty() || width <= 0 || height <= 0) return;
  std::vector<float> v;
  // Two triangles of three vertices with six floats each make 36 floats a box.
  v.reserve(quads.size() * 36);
  for (const auto& q : quads) {
    const float x0 = q.x, y0 = q.y, x1 = q.x + q.width, y1 = q.y + q.height;
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
    for (const auto& c : corners) v.insert(v.end(), {c[0], c[1], q.color.r, q.color.g, q.color.b, q.color.a});
  }
  glViewport(0, 0, width, height);
  // Without the depth test the boxes cover the scene, and a later box covers an earlier one.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program_);
  glUniform2f(glGetUniformLocation(program_, "uScreen"), static_cast<float>(width), static_cast<float>(height));
  glBindVertexArray(vao_);
  // The array buffer binding is not part of the vertex array, so glBufferData needs it bound
  // again.
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size() / 6));
  glBindVertexArray(0);
  glEnable(GL_DEPTH_TEST);
}

}  // namespace engine::desktop
