// Scene edit: the handles of the scene camera and lights in the 3D view.
//
// A press in the Scene edit state fills the program-wide scene selection with
// the handles under it, one code part * 100 + item each (item 0 the camera,
// n the n-th light; part 0 position, 1 target, 2 spot-cone rim, for the
// camera its view size). The menu opened on the selection switches, deletes
// and adds lights; the status bar shows the selection's name and the picked
// handle's coordinates. Handles are hit within 5 pixels; a light whose type
// word is 0 (positional) has no target and no cone handle.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "view/scene.h"
#include "view/view_mouse.h"

constexpr int kSceneSelectionMax = 20;

struct SceneSelection {
  int count = 0;
  int entries[kSceneSelectionMax] = {};
  // Screen point at which the scene menu was last opened.
  int popup_x = 0, popup_y = 0;
};

SceneSelection& scene_selection();

// Menu command ids (in a namespace: the program's command symbols use the names).
namespace scene_cmd {
enum : int {
  ID_SCENE_SELECT_FIRST = 41151,
  ID_SCENE_SELECT_LAST = 41173,
  ID_SCENE_LIGHT_NEW = 20484,
  ID_SCENE_LIGHT_DELETE = 20485,
  ID_SCENE_LIGHT_ONOFF = 20486,
  ID_SCENE_LIGHT_HIGHLIGHT = 20487,
  ID_SCENE_LIGHT_PROPERTIES = 20488,
  ID_SCENE_NUMPOSITION = 20489,
  ID_SCENE_GRAPHICPOSITION = 20490,
  ID_SCENE_NUMTARGET = 20491,
  ID_SCENE_NUMWIDTH = 20493,
  ID_SCENE_GRAPHICWIDTH = 20494,
  ID_SCENE_CAMERA_PROPERTIES = 20495,
  ID_SCENEEDIT = 20637,
};
}  // namespace scene_cmd

// One item of the scene menu; id 0 is a separator.
struct SceneMenuItem {
  int id = 0;
  std::string text;
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
};

// The scene menu for the selection. Items whose core is not built yet
// (the properties sheet, the graphic move) are disabled.
std::vector<SceneMenuItem> scene_menu_items(const int32_t* model, const SceneSelection& sel);
// "Multiple selection", "Light 2 target", "Camera position", "Empty selection".
std::string scene_selection_text(const SceneSelection& sel);
// Empty unless active and one entry; "a=%.3f" for a cone handle, else three
// coordinates. Without a value the handle's value is read from the model.
std::string scene_coordinates_text(const int32_t* model, const SceneSelection& sel, int active,
                                   const float* value);

// Fills the selection with the handles within 5 pixels of the GL window
// point (y upwards) under the transform; the count.
int scene_collect_handles(const int32_t* model, const PaneTransform& to_window, double wx, double wy,
                          SceneSelection& sel);
// Window points (GL, y upwards) of a handle; none when it has no such handle.
std::vector<std::array<double, 2>> scene_handle_points(const int32_t* model, const PaneTransform& to_window,
                                                       int item, int part);

// Commands on a single light entry: 1 when the model changed.
int scene_toggle_light(int32_t* model, const SceneSelection& sel);
int scene_delete_light(int32_t* model, const SceneSelection& sel);
// Appends a light placed on the ray from a to b at the camera eye's depth;
// the new light's number, 0 without room.
int scene_new_light(int32_t* model, const double a[3], const double b[3]);

// What the program supplies: the status bar's information and location
// panes, and the active document marked modified.
struct SceneEditServices {
  void (*set_info_text)(const char* text) = nullptr;
  void (*set_location_text)(const char* text) = nullptr;
  void (*set_modified)() = nullptr;
};
// Installs the services, the Scene edit state's hooks and the handle overlay.
void install_scene_edit(const SceneEditServices& s);

void show_scene_selection_text();
void show_scene_coordinates(int active, const float* value);

class CShellView;
// A left or right press in Scene edit (window point, rows from the top): the
// selection refilled with the handles under it; true on a hit (the view
// then takes the capture). A right release opens the scene menu.
bool scene_edit_press(ViewPoint point);
// Builds and tracks the scene menu; with_point: at the window point, else at
// the last popup point.
void scene_popup_menu(CShellView& view, bool with_point, int x, int y);
// Binds Scene edit (ID_SCENEEDIT) and the scene menu's commands on the view.
void bind_scene_edit_commands(CShellView& view);
// The command ids bound there.
const std::vector<int>& scene_edit_command_ids();
