// The ray-trace window: the host of the Raylune plug-in. One program-wide
// CRylImageDialog (ray_trace_window) exists for the whole run; its window
// exists only while a ray-tracer run is open (and never in quiet mode, where
// the rows go into the frame block). A run loads a fresh plug-in, sends the
// start-up commands and then the scene; every command goes through
// SendCommand, which records it (IsRecordedCommand) and hands it to one
// worker thread that runs the plug-in's commands in order. The UI thread never
// waits for it: rows arrive through the window side (RylWindowSide) as events,
// and the end of each command comes back to the UI thread, where a close
// asked for while busy is carried out. Esc and the Stop command set the flags
// the row callback reads; the callback answers stop at its next call.
//
// Ending a run writes its recorded commands as a scene command file
// "<model>_NNNN.sce" into the work folder, a private per-user folder
// "<app data>/tmpfiles/_<model>.tmp".
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/raylune/raylune.h"

struct RylSaveChoice;

// What the window side does for the host (render/ray_trace_frame.cpp gives
// the real window; tests give fakes). Called on the UI thread unless said.
class RylWindowSide {
 public:
  virtual ~RylWindowSide() = default;
  virtual bool create() = 0;
  virtual void destroy() = 0;
  virtual bool exists() const = 0;
  virtual void show() = 0;
  virtual void client_size(int& width, int& height) const = 0;
  // The sizing frame and maximise box off while a command runs.
  virtual void set_sizing(bool on) = 0;
  // Worker thread: rows first .. first + count - 1 of the image store changed.
  virtual void rows_changed(int first, int count) = 0;
  // Any thread: runs fn on the UI thread later.
  virtual void post(std::function<void()> fn) = 0;
  virtual void message(const std::string& text) = 0;
  virtual void* handle() = 0;
  // The save dialog of Save image... (false: cancelled or no window).
  virtual bool choose_image_file(RylSaveChoice& /*choice*/) { return false; }
  // The picture, R G B rows from the top, onto the clipboard.
  virtual bool copy_to_clipboard(const unsigned char* /*rgb*/, int /*width*/, int /*height*/) { return false; }
  // The mouse states of Zoom..., Pan... and Position highlight: the window
  // calls FinishZoom, FinishPan or FinishHighlight when the user is done.
  // False when the window has no such state (the host then asks the
  // plug-in about the picture's centre).
  virtual bool begin_mouse_pick(int /*kind*/, int /*light*/) { return false; }
  // The render properties sheet on its page (modal); true for OK.
  virtual bool open_render_sheet(int /*page*/) { return false; }
  // The program's main frame brought forward.
  virtual void activate_main_frame() {}
};

// What the save dialog of Save image... starts from and gives back.
struct RylSaveChoice {
  std::string folder, file_name;
  int filter = 1;  // 1 TIFF, 2 BMP, 3 JPEG, 4 raw RGB, 5 RGB
  std::string path;
  int jpeg_chosen = 0;
  int jpeg_quality = 50;
};

// An entry of the window's context menu: a command, a separator, or a
// submenu title with its entries.
struct RylMenuItem {
  int id = 0;
  std::string text;
  bool separator = false, enabled = true, checkable = false, checked = false;
  std::vector<RylMenuItem> submenu;
};

// Mouse states of the window.
enum RylMousePick : int { kRylPickZoom = 1, kRylPickPan = 2, kRylPickHighlight = 3 };

// One entry of the name lists: a name, its number, its use count.
struct RylNameEntry {
  std::string name;
  int number = 0;
  int uses = 0;
};

class CRylImageDialog {
 public:
  CRylImageDialog();
  ~CRylImageDialog();
  CRylImageDialog(const CRylImageDialog&) = delete;
  CRylImageDialog& operator=(const CRylImageDialog&) = delete;

  // ---- Fields ----
  std::vector<std::string> command_history;
  int client_width = 0, client_height = 0;
  std::atomic<int> busy{0};
  std::atomic<int> close_requested{0};
  int menu_open = 0;
  std::atomic<int> stop_requested{0};
  int resized = 0;
  int start_immediately = 1;
  std::vector<RylNameEntry> material_names, texture_names, bounding_surfaces;
  int image_width = 0, image_height = 0;
  int follow_view_camera = 1;
  float view_width = -1.0f;
  float view_centre[3] = {0, 0, 0};
  int shadows = 0;
  int auto_update = 0;
  int scene_sent = 0;
  int detail_level = 1;
  int cap_values[3] = {12, 50, 100};
  int macro_pixel = 16;
  int reflection_depth = 5;
  int antialias_level = 4;
  int antialias_threshold = 20;
  int use_model_folder = 1;
  std::string work_folder;
  std::string explicit_folder;
  int work_folder_ok = 0;
  int batch_width = 400, batch_height = 400;
  int batch_keep_aspect = 1;
  int texture_count = 0;
  int object_count = 0;
  int32_t* picked_object = nullptr;
  int picked_number = 0;
  std::string image_path;
  std::string save_extension;
  int save_filter = 1;
  int stereo = 0;
  int jpeg_chosen = 0;
  int jpeg_quality = 75;
  float stereo_angle = 0.0f;
  int size_state = 0;
  // "set classic true" (switch -ec).
  int classic_lighting = 0;
  // The last camera sent.
  double last_eye[3] = {0, 0, 0}, last_target[3] = {0, 0, 0};

  // ---- Operations ----
  void ReadSettings();
  int OpenRayTracer(int create);
  int CloseRayTracer(int destroy);
  int IsLoaded() const { return plugin_ != nullptr; }
  int SendCommand(const std::string& line);
  void RequestClose();
  void RequestStop();
  void RenderAgain();
  void ResetView();
  int MakeWorkFolder();
  int NextSceneFileName(std::string& out, int numbered);
  int ImageBaseName(std::string& out);
  void StartRender();
  void ResizeImage();
  // The window's size message (restored 0, minimised 1, maximised 2).
  void OnSize(int kind);

  // ---- The window's commands (render/ray_commands.cpp) ----
  // The context menu at the window point (x, y from the top left): its
  // entries, picked_object and picked_number set by its pick. menu_open
  // stays set until the menu is gone (EndContextMenu).
  std::vector<RylMenuItem> BuildContextMenu(int x, int y);
  void EndContextMenu() { menu_open = 0; }
  // Runs the command of a menu id; false for an id it does not know.
  bool OnMenuCommand(int id);
  void SetShadows(int value);
  void OnShadows();
  void OnZoom();
  void OnPan();
  // The end of the mouse states: the window rectangle's centre and width in
  // pixels, the clicked point (null: the picture's centre).
  void FinishZoom(const double* centre, double width);
  void FinishPan(const double* point);
  void FinishHighlight(int light, const double* point);
  // The view centre (and width) the zoom or pan found: the followed view's
  // or the SCENE's, and "cnt" (and "wid") sent.
  void MoveViewCentre(const double centre[3], const double* width);
  void OnCameraView();
  void OnRylCameratoeye();
  void OnRylEyetocamera();
  void OnAddfloor();
  void OnLightproperties();
  void OnOptions();
  void OnSaveImage();
  void OnCopyImage();
  void OnSelectObject();
  void OnObjectInfo();
  void OnAutoUpdate() { auto_update = 1 - auto_update; }
  void OnStopRender() { stop_requested = 1; }
  void OnHighlight(int id);
  void OnMaterial(int id);
  // The model object of the plug-in's object i: its file's stem is the
  // object's modification stamp. Null when there is none.
  int32_t* ObjectOfPick(int object);
  // The plug-in's object under the point (null: the picture's centre), the
  // hit point and (u, v); -1 without a hit.
  int PickObject(const int* point, double hit[3], double uv[2]);

  // Scene command stream.
  void WriteCameraAndLights();
  void WriteMaterials();
  void WriteBackground();
  static double SpotExponent(int light, double angle);
  // Texture records of an object (after its geometry line): the areas of its
  // TEXTURE_SPACE from the last down to the second, its flattened form and
  // the textures of its bounding surface.
  void WriteTextureAreas(int n, int32_t* object, int m);
  // One area's records; its texture number, or -1 (no image, image not found).
  int WriteTextureRecord(int n, int32_t* object, int32_t* texture);
  // "map n 1" and "fla n FILE" when the object's flattened form (a FLAT or
  // BFLAT record after it) is in the work folder or can be written there;
  // flat is set when that form was found. 1 when sent, else nothing is sent.
  int WriteFlattenedSurface(int32_t* object, int n, const std::string& stamp, int* flat);
  // An area of kind -1 mapped from the object's bounding surface (the
  // BOUNDING record of the object's name): its file, once per run, and
  // "tpr"/"tbs" for each of its areas. 1 when handled.
  int WriteBoundingSurfaceTextures(int32_t* object, int n, int32_t* texture, const std::string& stamp,
                                   int* flat);
  // The image file of a texture (texture/texture_files.h find_texture_file
  // from the document's folder); result the path, or the last one tried.
  int FindTextureFile(const std::string& name, std::string& result);
  // Number of the material in material_names, appended when new (uses
  // counted).
  int MaterialNumber(const std::string& name);
  double LightGain(int light);
  // Writes command_history to path (one line each); false (no file) without
  // a history or when the file cannot be written.
  bool WriteCommandFile(const std::filesystem::path& path);

  // ---- Host wiring ----
  // The window side (null: no window, as in quiet mode and tests).
  void set_window_side(std::unique_ptr<RylWindowSide> side);
  RylWindowSide* window_side() const { return side_.get(); }
  // Replaces the plug-in loader (tests give a recording fake).
  void set_plugin_loader(std::function<bool(RaylunePlugin&)> loader);
  // The image store: client_width x client_height RGB rows from the top.
  // Lock image_mutex() while reading it.
  const std::vector<unsigned char>& image() const { return image_; }
  std::mutex& image_mutex() { return image_mutex_; }
  // Runs every queued command to its end (tests and the bench).
  void wait_idle();
  // Runs the UI-thread work that the worker posted while no window exists.
  void run_posted();
  const RaylunePlugin* plugin() const { return plugin_.get(); }
  // The folder of the document (for "chd") and the program's folder of
  // per-user data (work folders go below it).
  std::filesystem::path document_folder;
  std::filesystem::path app_data_folder;
  // The model's name; the document title stands in when it is empty.
  std::string document_title;

  // The callbacks registered with the plug-in.
  static int ray_errout(const char* text);
  static int ray_setpixel();
  static int ray_sync(int row, int rows, const unsigned char* pixels);
  static void* ray_hwnd();

 private:
  // One call into the plug-in, run on the worker thread.
  struct Task {
    std::shared_ptr<RaylunePlugin> plugin;
    std::function<int(RaylunePlugin&)> call;
    int generation = 0;
    bool is_command = false;
    bool finish_status = false;  // "dra" in quiet mode: status 4 after it
  };
  void enqueue(Task task);
  void worker_loop();
  int ExecuteCommand(const std::string& line);
  void command_done(int generation);
  void WriteObjects();
  std::string model_name() const;

  std::unique_ptr<RylWindowSide> side_;
  std::shared_ptr<RaylunePlugin> plugin_;
  std::function<bool(RaylunePlugin&)> loader_;
  std::vector<unsigned char> image_;
  std::mutex image_mutex_;

  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::condition_variable idle_cv_;
  std::deque<Task> queue_;
  int running_ = 0;
  bool quit_ = false;
  std::atomic<int> generation_{0};
  std::atomic<int> task_generation_{0};
  std::vector<std::function<void()>> posted_;
  std::mutex posted_mutex_;
  std::thread worker_;
};

extern CRylImageDialog* ray_trace_window;

// A surface's control grid laid out flat (texture/surface_flattening.h) as
// (R / 4) x (C / 4) patches of kind form; form 2 repeats the first four rows
// (points) after the last when the surface is closed across (along) its
// rows. The result, in out, a 2D FLAT record of ROW point lists (Bezier for
// form 3) holding the (u, v) of each point; 0 for a record without a grid of
// 4 x 4 points.
int FlattenGrid(const int32_t* surface, std::vector<int32_t>* out, int form);

// Commands the scene command file keeps: not "dra", "end", "hlp", "ali",
// "dum", "obj", "uni", "var", nor lines beginning "fil", "sav" or "win", nor
// lines of exactly 4 characters, nor help forms ("xxx/s", "/g", "/?", "/h").
bool IsRecordedCommand(const std::string& line);
// A name as command text: control characters become "_".
std::string command_text(const std::string& name);
// Longest command line.
inline constexpr std::size_t kMaxCommandLine = 1023;
// printf-style formatting in the C locale through a 1024-byte buffer; a text
// that does not fit comes back longer than kMaxCommandLine.
std::string command_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Backslashes become "/".
std::string forward_slashes(std::string s);
// A detail level of the settings outside 0..2 becomes 2.
int detail_level_from_setting(int value);
