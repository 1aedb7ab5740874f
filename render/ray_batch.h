// Batch renders of the ray-trace window's scene by our stand-alone renderer
// `raylune` (tools/raylune), which is always the one in the program folder.
//
// A batch writes the run's recorded commands as a new scene command file in
// the run's private work folder and ends it with the output line ("fil
// IMAGE", or "est X Y Z IMAGE" for a stereo pair); then either starts
// `raylune SCENE` at once, detached, with an argument vector and no shell,
// or leaves a control record (model/batch_control.h) for the batch runner
// with the start time the user picked. A turntable batch writes one scene
// per frame with the camera and lights turned about the camera target, and
// always leaves records, one frame step apart.
//
// The questions (overwrite, start time) and the program folder go through
// BatchHooks, which tests replace.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class CRylImageDialog;

struct BatchHooks {
  // The Yes/No/Cancel box (IDYES, IDNO, IDCANCEL of core/shell.h).
  std::function<int(const char* text)> ask;
  // The start time picked in the batch start dialog; false for Cancel.
  std::function<bool(std::tm& start)> pick_start;
  // Starts program with args detached; 0, or the start's errno.
  std::function<int(const std::filesystem::path& program, const std::vector<std::string>& args)> start;
};
BatchHooks& batch_hooks();
// The hooks of the program: message boxes, CRylBatchDlg, a detached start.
void batch_hooks_reset();

// The renderer the batches start: `raylune` in the program folder.
std::filesystem::path batch_program_path();

// Render > the window's "Batch process..." and the settings page's "Start
// batch process": a batch of the window's scene. The first form works on the
// program-wide window.
void OnStartBatch();
void OnStartBatch(CRylImageDialog& host);
// count frames over angle degrees (0 or 360: a full turn), delay seconds apart.
void StartTurntableBatch(CRylImageDialog& host, int count, int angle, int delay);

// "Batch process start failed: " and the reason for the start's errno.
std::string batch_start_failed_text(int error);
// The first of base + "_%04d" + extension (0, 1, ...) that is no file.
std::string unique_image_name(const std::string& base, const std::string& extension);
// Starts program detached (its own session, reaped by a thread of ours);
// 0, or the errno of the start.
int start_detached(const std::filesystem::path& program, const std::vector<std::string>& args);
