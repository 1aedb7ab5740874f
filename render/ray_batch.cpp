#include "render/ray_batch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/alloc.h"
#include "core/shell.h"
#include "model/batch_control.h"
#include "model/io/tool_runner.h"
#include "model/model_list.h"
#include "render/ray_trace_window.h"
#include "render/raylune_page.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kOverwriteText = 41517;
constexpr int kNoHandleText = 40623;
constexpr int kStartFailedText = 41065;
constexpr int kAnswerYes = 1, kAnswerNo = 0;

BatchHooks program_hooks() {
  BatchHooks h;
  h.ask = [](const char* text) { return MsgBoxYesNoCancel(text); };
  h.pick_start = [](std::tm& start) { return run_batch_start_dialog(start); };
  h.start = start_detached;
  return h;
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Appends text to the scene file that WriteCommandFile made; false (the file
// removed) when it cannot.
bool append_to(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  bool ok = fd >= 0;
  std::size_t at = 0;
  while (ok && at < text.size()) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) at += static_cast<std::size_t>(n);
  }
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// The output line: "fil IMAGE", or "est X Y Z IMAGE" with the second eye.
std::string output_line(const CRylImageDialog& host, const double* stereo_eye, const std::string& image) {
  if (host.stereo && stereo_eye)
    return command_line("est %f %f %f %s", stereo_eye[0], stereo_eye[1], stereo_eye[2], image.c_str()) + "\n";
  return command_line("fil %s", image.c_str()) + "\n";
}

std::string current_time_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return rylbatch_time_text(local);
}

// One control record of a scene; false when no handle was had (the box is shown).
bool leave_record(const CRylImageDialog& host, const std::string& scene, const std::string& image,
                  const std::tm& start, int frame) {
  const int h = rylbatch_init(kRylBatchWrite);
  if (!h) {
    MsgBoxOk(GetLangTextOr(kNoHandleText, "Can't get batch control handle").c_str());
    return false;
  }
  bool ok = rylbatch_set_text(h, kRylJob, scene) && rylbatch_set_field(h, kRylStatus, kRylQueue) &&
            rylbatch_set_text(h, kRylImage, image) && rylbatch_set_text(h, kRylCre, current_time_text()) &&
            rylbatch_set_text(h, kRylTrig, rylbatch_time_text(start)) &&
            rylbatch_set_text(h, kRylProg, batch_program_path().string()) &&
            rylbatch_set_field(h, kRylWid, host.batch_width) && rylbatch_set_field(h, kRylHei, host.batch_height);
  ok = ok && rylbatch_write_new(h, frame) != 0;
  rylbatch_free(h);
  if (!ok) MsgBoxOk(GetLangTextOr(kNoHandleText, "Can't get batch control handle").c_str());
  return ok;
}

}  // namespace

BatchHooks& batch_hooks() {
  static BatchHooks hooks = program_hooks();
  return hooks;
}

void batch_hooks_reset() { batch_hooks() = program_hooks(); }

fs::path batch_program_path() { return tool_program_folder() / "raylune"; }

std::string batch_start_failed_text(int error) {
  std::string reason;
  switch (error) {
    case 2: reason = GetLangTextOr(40620, "File or path is not found"); break;
    case 7: reason = GetLangTextOr(40618, "Argument list exceeds 1024 bytes"); break;
    case 8:
      reason = GetLangTextOr(40621, "Specified file is not executable or has invalid executable-file format");
      break;
    case 12: reason = GetLangTextOr(40622, "Not enough memory is available to execute new process"); break;
    case 22: reason = GetLangTextOr(40619, "Mode argument is invalid"); break;
    default: reason = std::to_string(error); break;
  }
  return GetLangTextOr(kStartFailedText, "Batch process start failed: ") + reason;
}

std::string unique_image_name(const std::string& base, const std::string& extension) {
  for (int i = 0; i <= 99999; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "_%04d", i);
    const std::string name = base + number + extension;
    if (!file_exists(name)) return name;
  }
  return {};
}

int start_detached(const fs::path& program, const std::vector<std::string>& args) {
  if (program.is_relative() || args.empty()) return EINVAL;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session: it goes on when the program ends.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (error != 0) return error;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

void OnStartBatch() {
  if (ray_trace_window) OnStartBatch(*ray_trace_window);
}

void OnStartBatch(CRylImageDialog& host) {
  if (!host.IsLoaded()) return;
  if (host.work_folder.empty() && !host.MakeWorkFolder()) return;
  std::string base;
  if (!host.ImageBaseName(base)) return;
  host.SendCommand(command_line("res %d %d", host.batch_width, host.batch_height));
  const std::string extension = host.save_extension.empty() ? ".tif" : host.save_extension;
  std::string image = base + extension;
  if (file_exists(image)) {
    const std::string text = GetLangTextOr(kOverwriteText,
                                           "You are about to overwrite existing image file.\nPress YES to "
                                           "continue,\nNO to create unique name\nor CANCEL to cancel.");
    const int answer = batch_hooks().ask ? batch_hooks().ask(text.c_str()) : 2;
    if (answer == kAnswerNo) image = unique_image_name(base, extension);
    else if (answer != kAnswerYes) return;
    if (image.empty()) return;
  }
  std::tm start{};
  if (!host.start_immediately && !(batch_hooks().pick_start && batch_hooks().pick_start(start))) return;
  std::string scene;
  if (!host.NextSceneFileName(scene, 1)) return;
  host.SendCommand(command_line("com fil %s", image.c_str()));
  if (host.jpeg_chosen) host.SendCommand(command_line("jpg %d", host.jpeg_quality));
  if (!host.WriteCommandFile(scene)) return;
  double eye[3] = {0, 0, 0};
  if (host.stereo)
    rotate_point_xy(host.stereo_angle, host.last_eye, host.last_target[0], host.last_target[1], eye);
  if (!append_to(scene, output_line(host, eye, image))) return;
  if (!host.start_immediately) {
    leave_record(host, scene, image, start, 0);
    return;
  }
  // The scene path is one argument as it stands: no shell reads it.
  const int error = batch_hooks().start ? batch_hooks().start(batch_program_path(), {"raylune", scene}) : ENOENT;
  if (error != 0) MsgBoxOk(batch_start_failed_text(error).c_str());
}

void StartTurntableBatch(CRylImageDialog& host, int count, int angle, int delay) {
  if (!host.IsLoaded() || count < 1) return;
  std::tm picked{};
  if (!(batch_hooks().pick_start && batch_hooks().pick_start(picked))) return;
  picked.tm_isdst = -1;
  std::time_t start = std::mktime(&picked);
  if (host.work_folder.empty() && !host.MakeWorkFolder()) return;
  for (int frame = 1; frame <= count; ++frame) {
    std::string scene, base;
    if (!host.NextSceneFileName(scene, 1) || !host.ImageBaseName(base)) return;
    // The recorded commands with the camera and lights turned for this frame.
    std::vector<std::string> turned;
    double eye[3] = {0, 0, 0};
    for (const std::string& line : host.command_history) {
      std::string out;
      if (line.rfind("eye ", 0) == 0) {
        write_turntable_camera(out, count, angle, frame, 1, 0, host.stereo_angle, host.stereo ? eye : nullptr);
      } else if (line.rfind("spo ", 0) == 0) {
        write_turntable_camera(out, count, angle, frame, 0, std::atoi(line.c_str() + 4), host.stereo_angle, nullptr);
      } else {
        turned.push_back(line);
        continue;
      }
      if (!out.empty() && out.back() == '\n') out.pop_back();
      if (!out.empty()) turned.push_back(out);
    }
    char number[16];
    std::snprintf(number, sizeof number, "%04d", frame);
    const std::string image =
        base + number + (host.save_extension.empty() ? std::string(".tif") : host.save_extension);
    std::string tail = command_line("res %d %d", host.batch_width, host.batch_height) + "\n";
    if (host.jpeg_chosen) tail += command_line("jpg %d", host.jpeg_quality) + "\n";
    tail += output_line(host, eye, image);
    std::vector<std::string> history = std::move(turned);
    host.command_history.swap(history);
    const bool written = host.WriteCommandFile(scene);
    host.command_history.swap(history);
    if (!written || !append_to(scene, tail)) return;
    std::tm local{};
    localtime_r(&start, &local);
    leave_record(host, scene, image, local, frame);
    start += delay;
  }
}

