#include "engine/core/statics.h"

namespace engine::detail {

namespace {
// Constant-initialised, so statics constructed during static initialisation may link in.
constinit EngineStatic* g_first = nullptr;
}  // namespace

EngineStatic::EngineStatic() : next_(g_first) {
  if (g_first) g_first->prev_ = this;
  g_first = this;
}

EngineStatic::~EngineStatic() {
  if (prev_) prev_->next_ = next_;
  else g_first = next_;
  if (next_) next_->prev_ = prev_;
}

void EngineStatic::ClearAll() {
  for (EngineStatic* s = g_first; s; s = s->next_) s->ClearForNextEngine();
}

}  // namespace engine::detail
