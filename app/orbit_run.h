// The real 3D view turned frame by frame after the document's open of a
// model (the orbit benchmark's run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/shell_doc.h"

// The document's dialogs of a run without a user: no file dialogs or
// passwords, the units question answered Millimeters.
class UnitsAnswers : public DocDialogs {
 public:
  bool RunOpen(OpenDialogRequest&) override { return false; }
  bool RunSave(SaveDialogRequest&) override { return false; }
  bool AskPassword(bool, std::string*) override { return false; }
  bool AskUnits(int* choice, const float*) override;
};

// The triangles of the model's triangle groups.
std::int64_t model_triangle_count();

struct OrbitRun {
  double open_s = 0, first_frame_s = 0, orbit_s = 0, pick_s = 0;
  int frames = 0;
  int picks = 0, picks_hit = 0;
  std::int64_t model_triangles = 0;
  std::int64_t surface_triangles = 0;  // of the shaded surfaces' buffers
  std::size_t textured_objects = 0, textured_buffers = 0;  // drawn textured, kept
  double refresh_s = 0;
};

// On $DISPLAY: a window of the size holds the program's view; the file is
// opened by the document (the units question answered Millimeters), drawn,
// then the view is turned `frames` times by CShellView::ApplyXform with a
// 10 pixel drag, each frame finished; then `picks` picks as the view's click
// makes them (CShellView::GraphicPick) at points spread over the view. 0 on
// success, 1 when the file did not open or no view came, 2 without a display.
// Before the turns, `refreshes` times what a change of shading accuracy does:
// refresh_model_displays, then one finished frame (refresh_s).
int run_orbit(const std::string& file, int width, int height, int frames, int picks, OrbitRun* out,
              int refreshes = 0);
// The same open, then two named views a quarter turn apart (the opened
// view, and that view turned by a drag of a third of the view's width)
// played as the Views window animates them with `between` frames between,
// without delay, each frame finished. orbit_s holds the animation's time
// and frames the frames drawn.
int run_orbit_animate(const std::string& file, int width, int height, int between, OrbitRun* out);
