// Digitizer arm input: the arm's program-wide state, its connection through
// the device layer (app/arm_device.h), the reading of its updates (tip
// position in the current unit, button edges, the pending event) and the
// two input loops. A loop is a state of the view fed by the device's
// updates and the view's keys (Space adds a point, Esc ends, Backspace
// cancels the last point); it never waits or pumps messages itself.
//
// Curve input: each point goes to the current curve; an end with points
// closes the curve (with close curves on and more than one point, its first
// point again) and starts the next; an end without points finishes, and the
// curves go into the model as one INTERSET3 list (possibly empty). Work-area
// input takes two corners and a confirmation; the work box of the current
// unit becomes their per-axis range. UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/arm_device.h"

enum ArmEvent : int { kArmNoEvent = 0, kArmAddPoint = 1, kArmEnd = 2, kArmCancelPoint = 3 };

struct ArmState {
  int available = 0;
  int connected = 0;
  double position[3] = {0, 0, 0};  // last tip position in the current unit
  int left = 0, right = 0;         // button states of the previous update
  int event = kArmNoEvent;
  double box_mm[6] = {-650, -650, -145, 650, 650, 837};
  double box_inch[6] = {-25, -25, -6, 25, 25, 33};
};
ArmState& arm_state();

// The device: RV_ARM_SIMULATOR names the simulator's script (its calls logged
// to RV_ARM_SIMULATOR_LOG when set). available := a device was made.
int load_arm_library();
void unload_arm_library();
// Tests and the loader: the device in use (null: none, not available).
void set_arm_device(std::unique_ptr<ArmDevice> device);
ArmDevice* arm_device();
int arm_available();
int arm_connected();

// The options, stored as given except: a port outside 0..3 and a baud-rate
// index outside 0..5 become 0, a unit outside 0..1 becomes 1 (0 inches, 1
// millimetres); any nonzero switch is stored as 1.
void arm_set_port(int port);
int arm_get_port();
void arm_set_baud_rate(int index);
int arm_get_baud_rate();
void arm_set_coord_unit(int unit);
int arm_get_coord_unit();
void arm_set_auto_mode(int flag);
int arm_get_auto_mode();
void arm_set_close_curves(int flag);
int arm_get_close_curves();
void arm_values_reset();

// Port index 1..3 -> 2..4, else 1; baud index 1..5 -> 14400 .. 115200, else 9600.
int arm_port_code(int index);
int arm_baud_rate(int index);

// Start, connect and set update mode 2: 1 on success ("MicroScribe
// connection established."), else 0 after the device's error message.
int arm_connect(int port_number, int baud_rate);
void arm_disconnect();

// Reads an update: position (x 25.4 in millimetres), the info pane's
// "X=%.3f, Y=%.3f, Z=%.3f, Btn:%d,%d", the edges and the event (both buttons'
// edges in one update: cancel point; a right release: end; a left press, or
// in continuous mode the left held: add point). The event.
int arm_update(const ArmUpdate& update);

// The work box of the current unit.
const double* arm_work_box();

// The curve loop's points, for drawing and tests.
using ArmPoint = std::array<float, 3>;
using ArmCurve = std::vector<ArmPoint>;
// The INTERSET3 list of the curves: one POLYL3 point list per curve.
std::vector<int32_t> arm_curve_list(const std::vector<ArmCurve>& curves);
// Adds the list to the model beside the current node (a new group "Part"
// when there is none); the list's kind 79. The record in the model or null.
int32_t* add_arm_curves_to_model(const std::vector<int32_t>& list);

enum class ArmLoop { kNone, kCurves, kWorkarea };
// Starts a loop with the settings' port and baud rate: 0 (nothing runs)
// when the connection fails or a loop runs.
int start_arm_curve_input();
int start_arm_workarea_input();
ArmLoop arm_loop_running();
// Feeds the running loop one event (the device's or a key's).
void arm_loop_take(int event);
// A view key while a loop runs: Space, Esc, Backspace (toolkit codes); 1
// when taken. Other keys are not the loop's.
int arm_key(int key);
// The running loop's finished curves and the current one.
const std::vector<ArmCurve>& arm_finished_curves();
const ArmCurve& arm_current_curve();
// Work-area loop: 1 waiting for corner 1, 2 for corner 2, 3 for the confirmation.
int arm_workarea_step();

// The model's insert of the finished list (default add_arm_curves_to_model;
// tests replace it).
struct ArmHooks {
  std::function<void(const std::vector<int32_t>& list)> add_to_model;
};
ArmHooks& arm_hooks();
// Settings > MicroScribe settings...: the dialog, installed from above.
std::function<void()>& arm_settings_dialog();

// Back to the start state (tests): loop ended without adding, device kept.
void arm_input_reset();
