#pragma once
// Everything a game component uses of the engine, in one include. Modules' internals (systems,
// bake and world classes) stay behind their own headers.
#include "engine/core/engine.h"
#include "engine/core/facades.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/core/statics.h"
#include "engine/math/math.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/character/follow_camera.h"
#include "engine/character/third_person_controller.h"
#include "engine/input/input.h"
#include "engine/input/touch_button.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_mesh.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene_files/scene_files.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/widgets.h"
