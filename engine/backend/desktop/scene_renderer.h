#pragma once
// Draws what the engine's render state holds with OpenGL 3.3 core: the sky, lit primitive shapes,
// line ribbons and particle quads, under the main camera, with the scene's ambient light and fog.
// Needs a current GL context from construction to destruction.
#include "engine/core/engine.h"

#include <vector>

namespace engine::desktop {

class SceneRenderer {
 public:
  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  void Draw(Engine& engine, int width, int height);

 private:
  struct Mesh {
    unsigned vao = 0, vbo = 0;
    int count = 0;
  };
  Mesh MakeMesh(const std::vector<float>& positionsAndNormals);
  void DrawUnlit(const std::vector<float>& positionsAndColors);

  unsigned litProgram_ = 0, skyProgram_ = 0, unlitProgram_ = 0;
  unsigned skyVao_ = 0;
  unsigned unlitVao_ = 0, unlitVbo_ = 0;
  std::vector<Mesh> meshes_;  // by PrimitiveShape
};

}  // namespace engine::desktop
