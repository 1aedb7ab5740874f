#include "app/arm_input.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/status_texts.h"
#include "core/entity.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "view/curve_display.h"
#include "view/image_relief.h"
#include "view/redraw.h"
#include "view/view_hooks.h"

namespace {

constexpr int kArmStartError = 40508, kArmConnectError = 40509, kArmUpdateError = 40510;
constexpr int kConnected = 40511, kHelpPoints = 40512, kHelpFirst = 40513, kClosed = 40514;
constexpr int kHelpCorner1 = 40515, kHelpCorner2 = 40516, kHelpConfirm = 40517;
constexpr int kArmListKind = 79;
constexpr int kKeyBack = 8, kKeyEscape = 27, kKeySpace = 32;
constexpr float kGreen[3] = {0, 1, 0};

ArmState g_arm;

struct ArmValues {
  int port = 0;
  int baud_rate = 0;
  int coord_unit = 1;
  int auto_mode = 0;
  int close_curves = 0;
};
ArmValues g_values;

int arm_index_in_range(int v, int low, int high, int otherwise) { return v >= low && v <= high ? v : otherwise; }
std::unique_ptr<ArmDevice> g_device;

struct Loop {
  ArmLoop kind = ArmLoop::kNone;
  std::vector<ArmCurve> curves;
  ArmCurve current;
  int step = 1;
  double corner[2][3] = {};
};
Loop g_loop;

void message_with_code(int id, const char* fallback, int code) {
  const std::string format = GetLangTextOr(id, fallback);
  std::string text(format.size() + 16, '\0');
  const int n = std::snprintf(text.data(), text.size(), format.c_str(), code);
  text.resize(n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), text.size() - 1) : 0);
  MsgBoxWarn(text.c_str());
}

std::string printed(const char* format, int a, int b) {
  char b_[64];
  std::snprintf(b_, sizeof b_, format, a, b);
  return b_;
}

ArmPoint position_point() {
  return {static_cast<float>(g_arm.position[0]), static_cast<float>(g_arm.position[1]),
          static_cast<float>(g_arm.position[2])};
}

// What the view draws of the curve loop: its curves and the current one, green.
void show_loop_curves() {
  clear_immediate_entities();
  std::vector<ArmCurve> all = g_loop.curves;
  if (!g_loop.current.empty()) all.push_back(g_loop.current);
  const std::vector<int32_t> list = arm_curve_list(all);
  if (!all.empty()) draw_entity_immediate(list.data(), 2, kGreen);
  redraw_all_views("mscribe input");
}

void prompt_curves() {
  SetStatusText(g_loop.current.empty()
                    ? GetLangTextOr(kHelpFirst, "Add point: Left | Space, End input: Right | ESC").c_str()
                    : GetLangTextOr(kHelpPoints,
                                    "Add point: Left | Space, Cancel point: Backspace, End curve: Right | ESC")
                          .c_str());
  SetStatusLocationText(printed("Curve: %d, Pts: %d", static_cast<int>(g_loop.curves.size()) + 1,
                                static_cast<int>(g_loop.current.size()))
                            .c_str());
}

void prompt_workarea() {
  static const char* const help[3] = {
      "Select corner 1: Left | Space, Cancel area: Right | ESC",
      "Select corner 2: Left | Space, Cancel corner 1: Backspace, Cancel area: Right | ESC",
      "Confirm area: Left | Space, Cancel corner 2: Backspace, Cancel area: Right | ESC"};
  static const char* const where[3] = {"WAIT_FIRST_CORNER", "WAIT_SECOND_CORNER", "WAIT_CONFIRM"};
  const int s = std::clamp(g_loop.step, 1, 3) - 1;
  SetStatusText(GetLangTextOr(kHelpCorner1 + s, help[s]).c_str());
  SetStatusLocationText(where[s]);
}

void finish_loop() {
  const ArmLoop kind = g_loop.kind;
  std::vector<ArmCurve> curves = std::move(g_loop.curves);
  g_loop = Loop{};
  view_hooks().arm_key = nullptr;
  arm_disconnect();
  if (kind == ArmLoop::kCurves) {
    clear_immediate_entities();
    const std::vector<int32_t> list = arm_curve_list(curves);
    if (arm_hooks().add_to_model) arm_hooks().add_to_model(list);
    else add_arm_curves_to_model(list);
    redraw_all_views("mscribe input end");
  }
  SetStatusText(GetLangTextOr(kClosed, "MicroScribe connection closed.").c_str());
  SetStatusInfoText("");
  SetStatusLocationText("");
}

void take_curve_event(int event) {
  if (event == kArmAddPoint) {
    g_loop.current.push_back(position_point());
    show_loop_curves();
  } else if (event == kArmCancelPoint) {
    if (g_loop.current.empty()) return;
    g_loop.current.pop_back();
    show_loop_curves();
  } else if (event == kArmEnd) {
    if (g_loop.current.empty()) {
      finish_loop();
      return;
    }
    if (arm_get_close_curves() && g_loop.current.size() > 1) g_loop.current.push_back(g_loop.current.front());
    g_loop.curves.push_back(std::move(g_loop.current));
    g_loop.current.clear();
    show_loop_curves();
  }
  if (g_loop.kind == ArmLoop::kCurves) prompt_curves();
}

void take_workarea_event(int event) {
  if (event == kArmAddPoint) {
    if (g_loop.step < 3) {
      std::copy(g_arm.position, g_arm.position + 3, g_loop.corner[g_loop.step - 1]);
      ++g_loop.step;
    } else {
      double* box = arm_get_coord_unit() ? g_arm.box_mm : g_arm.box_inch;
      for (int k = 0; k < 3; ++k) {
        box[k] = std::min(g_loop.corner[0][k], g_loop.corner[1][k]);
        box[k + 3] = std::max(g_loop.corner[0][k], g_loop.corner[1][k]);
      }
      finish_loop();
      return;
    }
  } else if (event == kArmCancelPoint) {
    if (g_loop.step > 1) --g_loop.step;
  } else if (event == kArmEnd) {
    finish_loop();
    return;
  }
  prompt_workarea();
}

int start_loop(ArmLoop kind) {
  if (g_loop.kind != ArmLoop::kNone) return 0;
  g_arm.left = g_arm.right = 0;
  g_arm.event = kArmNoEvent;
  if (!arm_connect(arm_port_code(arm_get_port()), arm_baud_rate(arm_get_baud_rate()))) return 0;
  g_loop = Loop{};
  g_loop.kind = kind;
  view_hooks().arm_key = arm_key;
  if (kind == ArmLoop::kCurves) prompt_curves();
  else prompt_workarea();
  return 1;
}

}  // namespace

ArmState& arm_state() { return g_arm; }

void arm_set_port(int port) { g_values.port = arm_index_in_range(port, 0, 3, 0); }
int arm_get_port() { return g_values.port; }
void arm_set_baud_rate(int index) { g_values.baud_rate = arm_index_in_range(index, 0, 5, 0); }
int arm_get_baud_rate() { return g_values.baud_rate; }
void arm_set_coord_unit(int unit) { g_values.coord_unit = arm_index_in_range(unit, 0, 1, 1); }
int arm_get_coord_unit() { return g_values.coord_unit; }
void arm_set_auto_mode(int flag) { g_values.auto_mode = flag ? 1 : 0; }
int arm_get_auto_mode() { return g_values.auto_mode; }
void arm_set_close_curves(int flag) { g_values.close_curves = flag ? 1 : 0; }
int arm_get_close_curves() { return g_values.close_curves; }
void arm_values_reset() { g_values = ArmValues{}; }

int load_arm_library() {
  const char* script = std::getenv("RV_ARM_SIMULATOR");
  if (!script || !*script) return g_arm.available;
  auto simulator = std::make_unique<ArmSimulator>();
  std::string error;
  if (!simulator->load(script, &error)) {
    std::fprintf(stderr, "MorvelPro: arm simulator script refused: %s\n", error.c_str());
    return g_arm.available;
  }
  if (const char* log = std::getenv("RV_ARM_SIMULATOR_LOG"); log && *log) simulator->set_log_file(log);
  simulator->set_paced(true);
  set_arm_device(std::move(simulator));
  return g_arm.available;
}

void unload_arm_library() {
  if (g_loop.kind != ArmLoop::kNone) {
    g_loop = Loop{};
    view_hooks().arm_key = nullptr;
    arm_disconnect();
  }
  set_arm_device(nullptr);
}

void set_arm_device(std::unique_ptr<ArmDevice> device) {
  g_device = std::move(device);
  g_arm.available = g_device ? 1 : 0;
  g_arm.connected = 0;
}

ArmDevice* arm_device() { return g_device.get(); }
int arm_available() { return g_arm.available; }
int arm_connected() { return g_arm.connected; }

int arm_port_code(int index) { return index >= 1 && index <= 3 ? index + 1 : 1; }

int arm_baud_rate(int index) {
  static const int rates[6] = {9600, 14400, 19200, 38400, 57600, 115200};
  return rates[index >= 1 && index <= 5 ? index : 0];
}

int arm_connect(int port_number, int baud_rate) {
  if (!g_arm.available || !g_device) return 0;
  if (const int code = g_device->start([](const ArmUpdate& u) {
        const int event = arm_update(u);
        if (event != kArmNoEvent) arm_loop_take(event);
      })) {
    message_with_code(kArmStartError, "MSC connect ERROR: ArmStart failed : code = %d", code);
    return 0;
  }
  if (const int code = g_device->connect(port_number, baud_rate)) {
    message_with_code(kArmConnectError, "MSC connect ERROR: ArmConnect failed : code = %d", code);
    g_device->end();
    return 0;
  }
  if (const int code = g_device->set_update(2)) {
    message_with_code(kArmUpdateError, "MSC connect ERROR: ArmSetUpdate failed : code = %d", code);
    g_device->disconnect();
    g_device->end();
    return 0;
  }
  SetStatusText(GetLangTextOr(kConnected, "MicroScribe connection established.").c_str());
  g_arm.connected = 1;
  return 1;
}

void arm_disconnect() {
  g_arm.connected = 0;
  if (!g_device) return;
  g_device->disconnect();
  g_device->end();
}

int arm_update(const ArmUpdate& update) {
  const double scale = arm_get_coord_unit() ? 25.4 : 1.0;
  for (int k = 0; k < 3; ++k) g_arm.position[k] = static_cast<double>(update.tip[k]) * scale;
  const int left = update.left ? 1 : 0, right = update.right ? 1 : 0;
  char info[128];
  std::snprintf(info, sizeof info, "X=%.3f, Y=%.3f, Z=%.3f, Btn:%d,%d", g_arm.position[0], g_arm.position[1],
                g_arm.position[2], left, right);
  SetStatusInfoText(info);
  const bool left_pressed = left && !g_arm.left;
  const bool right_released = g_arm.right && !right;
  g_arm.left = left;
  g_arm.right = right;
  if (left_pressed && right_released) g_arm.event = kArmCancelPoint;
  else if (right_released) g_arm.event = kArmEnd;
  else if (arm_get_auto_mode() ? left != 0 : left_pressed) g_arm.event = kArmAddPoint;
  else g_arm.event = kArmNoEvent;
  return g_arm.event;
}

const double* arm_work_box() { return arm_get_coord_unit() ? g_arm.box_mm : g_arm.box_inch; }

std::vector<int32_t> arm_curve_list(const std::vector<ArmCurve>& curves) {
  std::vector<int32_t> list(std::size_t(get_header_length_for_subtype(INTERSET3)) + 4, 0);
  init_record(list.data(), NODE, INTERSET3);
  list.resize(static_cast<std::size_t>(rec_headlen(list.data())));
  for (const ArmCurve& c : curves) {
    std::vector<int32_t> line(std::size_t(get_header_length_for_subtype(PDATA)) + 4, 0);
    init_record(line.data(), POLYL3, PDATA);
    line.resize(static_cast<std::size_t>(rec_headlen(line.data())));
    for (const ArmPoint& p : c)
      for (float v : p) line.push_back(std::bit_cast<int32_t>(v));
    line[W_DATALEN] = static_cast<int32_t>(3 * c.size());
    list.insert(list.end(), line.begin(), line.end());
  }
  list[W_DATALEN] = static_cast<int32_t>(list.size() - static_cast<std::size_t>(rec_headlen(list.data())));
  return list;
}

int32_t* add_arm_curves_to_model(const std::vector<int32_t>& list) {
  float colour[3];
  entity_get_color(nullptr, colour);
  GroupInsertRule rule;
  rule.new_group_name = "Part";
  rule.colour = colour;
  rule.new_group_kind = 1;
  rule.record_kind = kArmListKind;
  return add_record_to_current_group(list.data(), list.size(), rule);
}

int start_arm_curve_input() { return start_loop(ArmLoop::kCurves); }
int start_arm_workarea_input() { return start_loop(ArmLoop::kWorkarea); }
ArmLoop arm_loop_running() { return g_loop.kind; }

void arm_loop_take(int event) {
  if (g_loop.kind == ArmLoop::kCurves) take_curve_event(event);
  else if (g_loop.kind == ArmLoop::kWorkarea) take_workarea_event(event);
}

int arm_key(int key) {
  if (g_loop.kind == ArmLoop::kNone) return 0;
  if (key == kKeySpace) arm_loop_take(kArmAddPoint);
  else if (key == kKeyEscape) arm_loop_take(kArmEnd);
  else if (key == kKeyBack) arm_loop_take(kArmCancelPoint);
  else return 0;
  return 1;
}

const std::vector<ArmCurve>& arm_finished_curves() { return g_loop.curves; }
const ArmCurve& arm_current_curve() { return g_loop.current; }
int arm_workarea_step() { return g_loop.step; }

ArmHooks& arm_hooks() {
  static ArmHooks hooks;
  return hooks;
}

std::function<void()>& arm_settings_dialog() {
  static std::function<void()> dialog;
  return dialog;
}

void arm_input_reset() {
  if (g_loop.kind != ArmLoop::kNone) view_hooks().arm_key = nullptr;
  g_loop = Loop{};
  const int available = g_arm.available;
  g_arm = ArmState{};
  g_arm.available = available;
}
