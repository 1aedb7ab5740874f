#include "view/animate.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/operation_status.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "view/interaction_state.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/view_camera.h"
#include "view/view_hooks.h"

namespace {

enum : int { KEY_PAUSE = 19, KEY_ESCAPE = 27, KEY_LEFT = 37, KEY_RIGHT = 39, KEY_SCROLL = 145 };
constexpr double kMinStep = 0.01, kMaxStep = 60.0, kStepChange = 0.25;
constexpr int kTickMs = 20;

void info_text(const char* text) {
  if (auto f = view_hooks().status_info_text) f(text);
}

}  // namespace

struct CAnimate::Timer : wxTimer {
  explicit Timer(CAnimate* a) : owner(a) {}
  void Notify() override { owner->Tick(); }
  CAnimate* owner;
};

CAnimate::CAnimate() = default;
CAnimate::~CAnimate() = default;

CAnimate& animate() {
  static CAnimate a;
  return a;
}

void CAnimate::SetStep(double step) {
  if (!(step > 0)) {
    step_ = std::isnan(step) || step > -kMinStep ? -kMinStep : std::max(step, -kMaxStep);
    return;
  }
  step_ = std::min(std::max(step, kMinStep), kMaxStep);
}

void CAnimate::KeyDown(int key) {
  switch (key) {
    case KEY_ESCAPE: quit_ = 1; break;
    case KEY_LEFT:
      if (step_ < 0) step_ = -step_;
      break;
    case KEY_RIGHT:
      if (step_ > 0) step_ = -step_;
      break;
    case KEY_SCROLL:
    case KEY_PAUSE: paused_ = !paused_; break;
    default: break;
  }
}

void CAnimate::Char(int ch) {
  const double size = std::abs(step_);
  double candidate = step_;
  if (ch == '+' && size < kMaxStep)
    candidate = step_ > 0 ? step_ + kStepChange : step_ - kStepChange;
  else if (ch == '-' && size > kMinStep)
    candidate = step_ > 0 ? step_ - kStepChange : step_ + kStepChange;
  else
    return;
  const double c = std::abs(candidate);
  if (c > kMinStep && c < kMaxStep) step_ = candidate;
}

void CAnimate::ShowStep() const {
  char text[64];
  std::snprintf(text, sizeof text, "Step: %.3f", step_);
  info_text(text);
}

int CAnimate::Run(int axis) {
  if (running_ || axis < 1 || axis > 3) return 0;
  running_ = active_ = 1;
  paused_ = quit_ = 0;
  axis_ = axis;
  push_view_state(STATE_ANIMATION);
  const std::string help = GetLangTextOr(
      40159,
      "ESC: quit, +: faster, -: slower, ScrollLock: stop/continue, LeftArrow: default direction, "
      "RightArrow: reverse direction");
  SetStatusText(help.c_str());
  ShowStep();
  if (wxTheApp) {
    if (!timer_) timer_ = std::make_unique<Timer>(this);
    timer_->Start(kTickMs);
  }
  return 1;
}

int CAnimate::Tick() {
  if (!running_) return 0;
  if (quit_) {
    End();
    return 0;
  }
  if (paused_) return 1;
  ShowStep();
  view_turn_camera(get_active_pane(), step_, axis_, nullptr);
  redraw_all_views("AutoRotation");
  return 1;
}

void CAnimate::End() {
  if (timer_) timer_->Stop();
  running_ = active_ = 0;
  quit_ = paused_ = 0;
  if (get_view_state() == STATE_ANIMATION) pop_view_state();
  info_text("");
  SetStatusText("");
  const InteractionStateHooks& h = interaction_state_hooks();
  if (h.enable_user_input) h.enable_user_input(1);
}

bool autorotate_enabled() {
  return !model_is_empty() && GetOperationStatus() == 0 && !animate().IsRunning();
}

void autorotate_command(int axis) {
  if (!autorotate_enabled()) return;
  if (current_view_kind != -1) view_set_standard_direction(get_active_pane(), -1, 0);
  const InteractionStateHooks& h = interaction_state_hooks();
  if (h.enable_user_input) h.enable_user_input(0);
  if (h.set_unfinished_text) h.set_unfinished_text("Sorry, autorotate operation unfinished");
  if (!animate().Run(axis) && h.enable_user_input) h.enable_user_input(1);
}
