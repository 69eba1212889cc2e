#pragma once
// Touch input: on-screen buttons mapped to key codes, and a virtual stick. The game asks whether a
// key code went down in this frame; the answer holds for the whole frame and for every asker.
// Desktop keys feed the same codes; headless, a test or a script presses them frame by frame.
#include "engine/core/engine.h"
#include "engine/math/math.h"

#include <unordered_set>

namespace engine {

class InputSystem;

struct Input {
  // Key codes are the lower-case ASCII codes of the letters ('q' = 113).
  static bool GetKeyDown(int keyCode);  // went down in this frame
  static bool GetKey(int keyCode);      // is held
  static bool GetKeyUp(int keyCode);    // went up in this frame
  // The virtual stick: x right, y forward, each -1..1, length at most 1.
  static Vec2 stick();

  // Feeding input (the desktop backend, tests, scripts). Presses made between frames show in the
  // next frame; a press and release between two frames still counts as one went-down.
  static void PressKey(int keyCode);
  static void ReleaseKey(int keyCode);
  static void TapKey(int keyCode);  // press now, release after the next frame
  static void SetStick(Vec2 value);
};

// The running engine's input state. Key answers are latched once a frame at the input step, so
// every asker in a frame sees the same answer; the stick is read as it was last set, since
// movement in the fixed steps runs before the input step.
class InputSystem : public EngineSystem {
 public:
  explicit InputSystem(Engine& engine) : engine_(engine) {}

  // Latches what was fed since the last latch; a second call in the same frame does nothing, so
  // other systems may make sure the latch came before their own input step.
  void Latch();
  void Input() override { Latch(); }
  void EndFrame() override;

  bool KeyDown(int keyCode) const { return down_.contains(keyCode); }
  bool Key(int keyCode) const { return held_.contains(keyCode); }
  bool KeyUp(int keyCode) const { return up_.contains(keyCode); }
  Vec2 stick() const { return stick_; }

  void Press(int keyCode);
  void Release(int keyCode);
  void Tap(int keyCode);
  void SetStick(Vec2 value);

 private:
  Engine& engine_;
  uint64_t latchedFrame_ = 0;
  bool latchedOnce_ = false;
  // Fed since the last latch.
  std::unordered_set<int> pressed_, released_, live_;
  // Released at the end of the frame that showed their press.
  std::unordered_set<int> tapsPending_, tapsShown_;
  // What this frame answers.
  std::unordered_set<int> down_, up_, held_;
  Vec2 stick_{0, 0};
};

}  // namespace engine
