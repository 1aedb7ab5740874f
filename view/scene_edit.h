// Scene edit: the handles of the scene camera and lights in the 3D view.
//
// A press in the Scene edit state fills the program-wide scene selection with
// the handles under it, one code part * 100 + item each (item 0 the camera,
// n the n-th light; part 0 position, 1 target, 2 spot-cone rim, for the
// camera its view size). The menu opened on the selection switches, deletes
// and adds lights; the status bar shows the selection's name and the picked
// handle's coordinates. Handles are hit within 5 pixels and drawn in the
// overlay pass; a positional light has no target handle and only a spot
// light (and the camera) a cone handle. Dragging a handle moves it.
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

// The render properties sheet as the scene menu's Properties rows reach it
// (installed by the sheet's module): whether it has the page (1 lights, 2
// scene) and opening it there. Unset, the rows are disabled.
struct ScenePropertiesHooks {
  bool (*has_page)(int page) = nullptr;
  void (*open)(int page) = nullptr;
};
void set_scene_properties_hooks(const ScenePropertiesHooks& hooks);

// The scene menu for the selection. Items whose core is not built yet
// (the properties sheet's pages, the graphic move) are disabled.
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

// A light that shines as the view's head light does: directional, grey 0.8,
// standing half the view size from the scene's target towards `towards`
// (model coordinates, the way to the light) and aimed at the target. The
// light's number, 0 without room.
int scene_add_head_light(int32_t* model, const double towards[3]);

// A handle's value (code part * 100 + item): a position or target, or in
// value[0] a light's spot angle or the camera's view size.
bool scene_handle_value(const int32_t* model, int code, float value[3]);
bool scene_set_handle_value(int32_t* model, int code, const float value[3]);
// The value of a handle that started at `start`, for the pointer at (x, y)
// after a press at (px, py), window points with y upwards: button 1 moves a
// point in the XY plane through it, button 3 in height by the pointer's way up
// the window; a rim follows the pointer's distance from the target.
bool scene_moved_value(const int32_t* model, const PaneTransform& to_window, const PaneTransform& to_world,
                       int code, int button, const float start[3], double px, double py, double x, double y,
                       float value[3]);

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
// Moving the one selected handle under the view's mouse capture, armed by a
// left press on it or by Graphic move (button -1: the next press chooses).
// Each move writes the handle's value, marks the document modified and
// redraws; a release ends it.
bool scene_move_arm(ViewPoint press, int button);
bool scene_move_armed();
void scene_move_press(int button);
void scene_move_to(ViewPoint at);
bool scene_move_end();
// Builds and tracks the scene menu; with_point: at the window point, else at
// the last popup point.
void scene_popup_menu(CShellView& view, bool with_point, int x, int y);
// Binds Scene edit (ID_SCENEEDIT) and the scene menu's commands on the view.
void bind_scene_edit_commands(CShellView& view);
// The command ids bound there.
const std::vector<int>& scene_edit_command_ids();
