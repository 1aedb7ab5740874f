// The material page's ray-traced preview: a second Raylune plug-in instance
// that draws two nested spheres in the selected material over a checkered
// block, one light and the scene's background colour, into a W x H picture
// (the preview control's size less 2). The scene is sent once when the page
// opens; Show resends the material and the background and renders on a
// worker thread, whose rows reach the picture on the UI thread. Stop and
// Esc set the stop flag that the plug-in's sync callback answers with.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "render/raylune/raylune.h"

struct MaterialEntry;
class wxWindow;

// Bytes of one picture row: 3 a pixel, padded to a multiple of 4.
std::size_t preview_row_bytes(int width);
// The picture's size for a control of that size (less 2 each way, at least 1).
void preview_size_for_control(int control_w, int control_h, int& w, int& h);

// The commands of the preview scene, each a line without its newline.
std::vector<std::string> preview_startup_commands(int w, int h, bool classic);
std::vector<std::string> preview_material_commands(const MaterialEntry& m, bool classic);
std::vector<std::string> preview_light_commands();
std::vector<std::string> preview_background_commands();
std::vector<std::string> preview_object_commands();

class MaterialPreview {
 public:
  // `control`, a wxStaticBitmap, shows the picture (Paint puts it there).
  explicit MaterialPreview(wxWindow* control);
  ~MaterialPreview();
  MaterialPreview(const MaterialPreview&) = delete;
  MaterialPreview& operator=(const MaterialPreview&) = delete;

  // The plug-in loaded (POV-Ray installed).
  bool loaded() const { return plugin_.RyParseCommandLine != nullptr; }
  bool busy() const { return busy_.load(); }
  // Sends the material and the background again and starts a render; false
  // without the plug-in, without a material or while one runs. `done` is
  // called on the worker thread when the render ends.
  bool Show(const MaterialEntry* m, std::function<void()> done);
  void Stop() { stop_ = 1; }
  void Paint();
  // 1 when sent.
  int Send(const std::string& line);
  const std::vector<unsigned char>& pixels() const { return pixels_; }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  static int Sync(int row, int rows, const unsigned char* pixels);
  static int ErrOut(const char* text);
  void Join();

  wxWindow* control_;
  RaylunePlugin plugin_;
  int w_ = 1, h_ = 1;
  std::vector<unsigned char> pixels_;  // rows of preview_row_bytes(w_), top first
  std::atomic<int> busy_{0}, stop_{0};
  std::thread worker_;
};
