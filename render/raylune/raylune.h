// The Raylune ray tracer: a plug-in object with sixteen entries that takes
// the scene as three-letter text commands and renders through POV-Ray, which
// always runs as a separate process ("povray" on the PATH), never linked.
//
// One RaylunePlugin per user (the ray-trace window, later the material
// preview); load_raylune fills its entries, or leaves them empty and answers
// false when POV-Ray is not installed. Callers test every entry before use.
//
// Commands fill typed scene records; "dra" writes a POV-Ray scene into a
// private run folder (mode 0700) and runs POV-Ray there with that folder as
// its HOME, whose povray.conf restricts reading and writing to the run folder
// and forbids shell-outs; a background image is copied into the run folder. No
// model text enters the scene: objects and materials go by number, file
// names are our own. While POV-Ray runs, the sync callback is asked with no
// rows every 20 ms; a stop answer ends POV-Ray at once. Then the picture's
// rows are handed to the sync callback top row first, 4 bytes a pixel
// (ignored, blue, green, red).
//
// Geometry: "mdl" files are "phd" polyhedra (faces fanned into triangles);
// "spl" files are Bezier surface nets, each 4 x 4 patch sampled on a grid of
// the "cap" value, samples outside the trim loops dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// Callbacks the host registers.
using RylErrOut = int (*)(const char* text);
using RylSetPixel = int (*)();
// row (0 on top), rows the data fills, pixels: image width x 4 bytes; a
// non-zero answer asks to stop. Called with rows 0 and null pixels while
// POV-Ray runs.
using RylSync = int (*)(int row, int rows, const unsigned char* pixels);
using RylHwnd = void* (*)();

struct RylView {
  int32_t width = 0;
  int32_t height = 0;
};

struct RylObject {
  int32_t id = 0;
  int32_t type = 0;  // 1 faceted ("mdl"), 2 surface net ("spl")
  std::string file;
  std::string material;
};

class RayluneTracer;

struct RaylunePlugin {
  std::function<int(RylErrOut)> raylune_cb_errout;
  std::function<int(RylSetPixel)> raylune_cb_setpixel;
  std::function<int(RylSync)> raylune_cb_sync;
  std::function<int(RylHwnd)> raylune_cb_hwnd;
  std::function<int(int, int)> raylune_main;
  // One command line without its newline; 1 when understood.
  std::function<int(const char*, int)> RyParseCommandLine;
  std::function<int()> EndProcs;
  std::function<int(RylView*)> RylGetView;
  // Object i from 0; non-zero on success.
  std::function<int(int, RylObject*)> RylGetObject;
  // The object (from 0) under the window point (x, y from the top left of
  // the picture; null: the picture's centre), the hit point and (u, v) on it.
  std::function<int(int*, double*, double*, const int*)> RylCmdPickObject;
  // The window's zoom and pan picks: in, the window point (x, y) in
  // centre[0..1] and the zoomed rectangle's width in pixels; out, the point
  // in the scene and the view width there. 0 when nothing is answered.
  std::function<int(double*, double*)> RylCmdWidth;
  std::function<int(double*)> RylCmdCenter;
  // (light from 1, in: window point in position[0..1], distance): out, the
  // light's position from which its highlight falls on the object there.
  std::function<int(int, double*, double)> RylCmdHighlight;
  // Material number by its "sop" name, 0 when there is none.
  std::function<int(int, const char*, int*)> RylFindMaterial;
  std::function<int(int, double*)> RylGetLight;
  std::function<int()> RylNObjects;

  std::shared_ptr<RayluneTracer> instance;
};

// POV-Ray's path, empty when it is not installed.
std::filesystem::path raylune_povray_path();
// Fills the entries with a new instance; false (entries empty) without POV-Ray.
bool load_raylune(RaylunePlugin& plugin);
// Empties the entries and ends the instance.
void free_raylune(RaylunePlugin& plugin);

// Where run folders are made (a private folder of the user); the program's
// temporary folder when empty.
void raylune_set_run_parent(const std::filesystem::path& folder);

// The image file code (texture/image_files.h) "sav" writes a file name with.
int32_t raylune_image_code(const std::string& file);

// Statistics of the last render (for the bench).
struct RayluneStats {
  std::size_t objects = 0;
  std::size_t triangles = 0;
  std::size_t rows = 0;
  bool stopped = false;
  bool rendered = false;
};
RayluneStats raylune_last_stats(const RaylunePlugin& plugin);
// Whether "dra" keeps the POV-Ray scene text it wrote (off at start), and
// that text (for tests and the bench).
void raylune_keep_scene_text(bool keep);
std::string raylune_last_scene(const RaylunePlugin& plugin);
