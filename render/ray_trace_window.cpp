#include "render/ray_trace_window.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/shell.h"
#include "model/entity_kinds.h"
#include "model/materials.h"
#include "model/model_list.h"
#include "platform/folders.h"
#include "platform/shared_memory.h"
#include "surfaces/tracer_geometry.h"
#include "texture/image_rows.h"
#include "view/scene.h"
#include "view/scene_settings.h"

CRylImageDialog* ray_trace_window = nullptr;

namespace {

namespace fs = std::filesystem;

constexpr int kNoLibraryText = 40610;
constexpr int kNoFolderText1 = 40603;
constexpr int kNoFolderText2 = 40604;
constexpr int kStatusRendering = 2, kStatusStopped = 3, kStatusFinished = 4;

// A folder-name part made of a model name: no separators or control characters.
std::string folder_part(const std::string& name) {
  std::string s = command_text(name);
  std::replace(s.begin(), s.end(), '/', '_');
  if (s.empty()) s = "Untitled";
  if (s == "." || s == "..") s = "_";
  return s;
}

int setting_int(int32_t id, int fallback) {
  int v = fallback;
  return settings_get_int(id, v) ? v : fallback;
}

}  // namespace

// ---- Free functions ----------------------------------------------------------------

bool IsRecordedCommand(const std::string& line) {
  if (line.empty()) return false;
  for (const char* w : {"dra", "end", "hlp", "ali", "dum", "obj", "uni", "var"})
    if (line == w) return false;
  const std::string head = line.substr(0, 3);
  if (head == "fil" || head == "sav" || head == "win") return false;
  if (line.size() == 4) return false;
  if (line.size() > 4 && line[3] == '/' &&
      (line[4] == 's' || line[4] == 'g' || line[4] == '?' || line[4] == 'h'))
    return false;
  return true;
}

std::string command_text(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  return s;
}

int detail_level_from_setting(int value) { return value >= 0 && value <= 2 ? value : 2; }

std::string command_line(const char* format, ...) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char buf[kMaxCommandLine + 1];
  const locale_t old = uselocale(c_locale);
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  uselocale(old);
  // Too long for the scene command file: SendCommand refuses it.
  if (n < 0 || static_cast<std::size_t>(n) > kMaxCommandLine) return std::string(kMaxCommandLine + 1, 'x');
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string forward_slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// ---- The instance ------------------------------------------------------------------

CRylImageDialog::CRylImageDialog() : loader_(load_raylune) {
  ray_trace_window = this;
  worker_ = std::thread([this] { worker_loop(); });
}

CRylImageDialog::~CRylImageDialog() {
  generation_ += 1;
  stop_requested = 1;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    quit_ = true;
    queue_.clear();
  }
  queue_cv_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (ray_trace_window == this) ray_trace_window = nullptr;
}

void CRylImageDialog::set_window_side(std::unique_ptr<RylWindowSide> side) { side_ = std::move(side); }
void CRylImageDialog::set_plugin_loader(std::function<bool(RaylunePlugin&)> loader) {
  loader_ = std::move(loader);
}

void CRylImageDialog::ReadSettings() {
  shadows = setting_int(stg::STG_RAYLUNE_SHADOWS, shadows);
  follow_view_camera = setting_int(stg::STG_RAYLUNE_CAMERAVIEW, follow_view_camera);
  auto_update = setting_int(stg::STG_RAYLUNE_AUTOUPDATE, auto_update);
  macro_pixel = setting_int(stg::STG_RAYLUNE_MACROPIX, macro_pixel);
  reflection_depth = setting_int(stg::STG_RAYLUNE_REFRAYS, reflection_depth);
  antialias_level = setting_int(stg::STG_RAYLUNE_AALEVEL, antialias_level);
  antialias_threshold = setting_int(stg::STG_RAYLUNE_AATOLER, antialias_threshold);
  int level = detail_level;
  if (settings_get_int(stg::STG_RAYLUNE_LEVEL_OF_DET, level)) detail_level = detail_level_from_setting(level);
  start_immediately = setting_int(stg::STG_RAYLUNE_STARTIMMEDIATE, start_immediately);
  float angle = stereo_angle;
  if (settings_get_float(stg::STG_RAYLUNE_STEREO_ANGLE, angle)) stereo_angle = angle;
  jpeg_quality = setting_int(stg::STG_JPG_QUALITY, jpeg_quality);
  batch_width = setting_int(stg::STG_RAYLUNE_BATCHWIDTH, batch_width);
  batch_height = setting_int(stg::STG_RAYLUNE_BATCHHEIGHT, batch_height);
  batch_keep_aspect = setting_int(stg::STG_RAYLUNE_BATCHKEEPASPECT, batch_keep_aspect);
  use_model_folder = setting_int(stg::STG_RAYLUNE_USEMODELDIR, use_model_folder);
  std::string folder;
  if (settings_get_string(stg::STG_RAYLUNE_EXPL_MODELDIR, folder)) explicit_folder = folder;
  work_folder.clear();
  work_folder_ok = 0;
  if (use_model_folder) return;
  // An explicit folder must be ours and private; otherwise the per-user one.
  std::error_code ec;
  if (!explicit_folder.empty() && fs::is_directory(explicit_folder, ec) &&
      make_private_folder(explicit_folder, nullptr)) {
    work_folder_ok = 1;
    work_folder = explicit_folder;
    return;
  }
  use_model_folder = 1;
}

std::string CRylImageDialog::model_name() const {
  const char* n = model_buffer ? get_record_name(model_buffer) : nullptr;
  if (n && *n) return n;
  // A model read from a mesh file has no name of its own: its first part's.
  std::string part;
  if (model_buffer)
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (is_project_group(c)) return true;
      const char* g = get_record_name(c);
      if (g && *g) part = g;
      return part.empty();
    });
  return part.empty() ? document_title : part;
}

int CRylImageDialog::MakeWorkFolder() {
  fs::path base;
  fs::path data = app_data_folder;
  if (data.empty()) data = settings_get_app_data_dir();
  if (!data.empty() && make_private_folder(data / "tmpfiles", nullptr)) base = data / "tmpfiles";
  else base = document_folder;
  const std::string first = "_" + folder_part(model_name()) + ".tmp";
  work_folder = base.string();
  if (base.empty()) {
    const std::string text = GetLangTextOr(kNoFolderText1, "Cannot create Raylune data directory ") + first +
                             GetLangTextOr(kNoFolderText2, " -- stopping conversion");
    if (side_) side_->message(text);
    else MsgBoxOk(text.c_str());
    return 0;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / (attempt ? first + std::to_string(attempt) : first);
    if (make_private_folder(candidate, nullptr)) {
      work_folder = candidate.string();
      return 1;
    }
  }
  return 1;
}

int CRylImageDialog::NextSceneFileName(std::string& out, int numbered) {
  if (!model_buffer || work_folder.empty()) return 0;
  const std::string base = (fs::path(work_folder) / folder_part(model_name())).string();
  if (!numbered) {
    out = base;
    return 1;
  }
  for (int i = 0; i <= 9999; ++i) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%04d.sce", i);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(base + suffix, ec))) {
      out = base + suffix;
      return 1;
    }
  }
  return 0;
}

int CRylImageDialog::ImageBaseName(std::string& out) {
  std::string name = image_path;
  if (name.empty() && !NextSceneFileName(name, 0)) return 0;
  const std::size_t slash = name.find_last_of("\\/");
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  out = name;
  return 1;
}

bool CRylImageDialog::WriteCommandFile(const fs::path& path) {
  if (command_history.empty()) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::string text;
  for (const std::string& l : command_history) text += l + "\n";
  std::size_t at = 0;
  bool ok = true;
  while (ok && at < text.size()) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) at += static_cast<std::size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// ---- Runs --------------------------------------------------------------------------

int CRylImageDialog::OpenRayTracer(int create) {
  plugin_.reset();
  auto plugin = std::make_shared<RaylunePlugin>();
  if (!loader_ || !loader_(*plugin)) {
    const std::string text = GetLangTextOr(kNoLibraryText, "Sorry, Raylune DLLs are not installed");
    if (side_) side_->message(text);
    else MsgBoxOk(text.c_str());
    return 0;
  }
  plugin_ = plugin;
  generation_ += 1;
  texture_count = 0;
  object_count = 0;
  const bool quiet = frame_block().memory.is_open();
  if (create) {
    if (side_ && !quiet) side_->create();
    ResizeImage();
    image_path.clear();
    save_filter = 1;
  }
  if (side_ && !quiet) side_->show();
  Task t;
  t.plugin = plugin_;
  t.generation = generation_;
  t.call = [](RaylunePlugin& p) {
    if (p.raylune_cb_errout) p.raylune_cb_errout(ray_errout);
    if (p.raylune_cb_setpixel) p.raylune_cb_setpixel(ray_setpixel);
    if (p.raylune_cb_sync) p.raylune_cb_sync(ray_sync);
    if (p.raylune_cb_hwnd) p.raylune_cb_hwnd(ray_hwnd);
    if (p.raylune_main) p.raylune_main(0, 0);
    return 1;
  };
  enqueue(std::move(t));
  picked_object = nullptr;
  picked_number = 0;
  SendCommand(command_line("set size %d %d", image_width, image_height));
  SendCommand("chd " + forward_slashes(command_text(document_folder.string())));
  SendCommand("win 0");
  SendCommand("pix 16 0");
  SendCommand("set shadeps 0.01");
  SendCommand("imc n");
  SendCommand("shc 1");
  SendCommand(command_line("csh %s", shadows ? "y" : "n"));
  SendCommand(command_line("set classic %s", classic_lighting ? "true" : "false"));
  return 1;
}

int CRylImageDialog::CloseRayTracer(int destroy) {
  if (plugin_) {
    Task t;
    t.plugin = plugin_;
    t.generation = generation_;
    t.call = [](RaylunePlugin& p) { return p.EndProcs ? p.EndProcs() : 0; };
    enqueue(std::move(t));
  }
  if (work_folder.empty()) MakeWorkFolder();
  std::string name;
  if (!work_folder.empty() && !command_history.empty() && NextSceneFileName(name, 1)) WriteCommandFile(name);
  command_history.clear();
  material_names.clear();
  texture_names.clear();
  bounding_surfaces.clear();
  if (destroy) {
    generation_ += 1;  // whatever still runs stops at its next row
    if (side_) side_->destroy();
    plugin_.reset();
    ResetView();
  }
  close_requested = 0;
  stop_requested = 0;
  return plugin_ ? 0 : 1;
}

int CRylImageDialog::SendCommand(const std::string& line) {
  // Text that could end a line early or overrun the file's buffer never goes out.
  if (line.size() > kMaxCommandLine) return 0;
  for (const char c : line)
    if (static_cast<unsigned char>(c) < 0x20) return 0;
  if (IsRecordedCommand(line)) command_history.push_back(line);
  return ExecuteCommand(line);
}

int CRylImageDialog::ExecuteCommand(const std::string& line) {
  if (!plugin_ || !plugin_->RyParseCommandLine) return 0;
  Task t;
  t.plugin = plugin_;
  t.generation = generation_;
  t.is_command = true;
  t.finish_status = line == "dra" && frame_block().memory.is_open();
  t.call = [line](RaylunePlugin& p) { return p.RyParseCommandLine(line.c_str(), 0); };
  enqueue(std::move(t));
  return 1;
}

void CRylImageDialog::enqueue(Task task) {
  if (!busy && side_) side_->set_sizing(false);
  busy = 1;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    queue_.push_back(std::move(task));
  }
  queue_cv_.notify_one();
}

void CRylImageDialog::worker_loop() {
  for (;;) {
    Task t;
    {
      std::unique_lock<std::mutex> lock(queue_mutex_);
      queue_cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
      if (quit_) return;
      t = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    task_generation_ = t.generation;
    // Commands of a run that was ended give way at once.
    if (t.generation == generation_ || !t.is_command) {
      if (t.is_command && t.generation == generation_ && !close_requested) stop_requested = 0;
      if (t.plugin && t.call) t.call(*t.plugin);
    }
    const int generation = t.generation;
    const bool finish = t.finish_status;
    t = Task{};  // the plug-in goes with its last task
    const auto done = [this, generation, finish] {
      if (finish && frame_block_status() == kStatusRendering) set_frame_block_status(kStatusFinished);
      command_done(generation);
    };
    {
      // Posted before the task counts as finished, so whoever sees the
      // queue idle also finds its completion waiting.
      std::lock_guard<std::mutex> lock(queue_mutex_);
      if (side_) {
        side_->post(done);
      } else {
        std::lock_guard<std::mutex> posted_lock(posted_mutex_);
        posted_.push_back(done);
      }
      --running_;
    }
    idle_cv_.notify_all();
  }
}

void CRylImageDialog::command_done(int) {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    if (!queue_.empty() || running_) return;
  }
  if (!busy) return;
  busy = 0;
  stop_requested = 0;
  if (side_) side_->set_sizing(true);
  if (close_requested) CloseRayTracer(1);
}

void CRylImageDialog::wait_idle() {
  {
    std::unique_lock<std::mutex> lock(queue_mutex_);
    idle_cv_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
  }
  run_posted();
}

void CRylImageDialog::run_posted() {
  std::vector<std::function<void()>> todo;
  {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    todo.swap(posted_);
  }
  for (auto& f : todo) f();
}

void CRylImageDialog::RequestClose() {
  if (!plugin_) {
    if (side_ && side_->exists()) side_->destroy();
    return;
  }
  if (busy) {
    close_requested = 1;
    stop_requested = 1;
    return;
  }
  close_requested = 0;
  CloseRayTracer(1);
}

void CRylImageDialog::RequestStop() {
  if (!plugin_ || !busy) return;
  if (frame_block().memory.is_open()) set_frame_block_status(kStatusStopped);
  stop_requested = 1;
}

void CRylImageDialog::RenderAgain() {
  if (scene_sent) SendCommand("dra");
}

void CRylImageDialog::ResetView() {
  view_width = -1.0f;
  scene_sent = 0;
}

void CRylImageDialog::ResizeImage() {
  int w = 0, h = 0;
  if (!frame_block_dims(&w, &h) && side_) side_->client_size(w, h);
  w = std::max(w, 1);
  h = std::max(h, 1);
  {
    std::lock_guard<std::mutex> lock(image_mutex_);
    client_width = w;
    client_height = h;
    image_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
  }
  SendCommand(command_line("set size %d %d", client_width, client_height));
  // The plug-in renders at the size it was given.
  image_width = client_width;
  image_height = client_height;
}

void CRylImageDialog::OnSize(int kind) {
  if (busy) return;
  if (kind == 1) {
    size_state = kind;
    return;
  }
  const bool was_minimised = size_state == 1;
  size_state = kind;
  if (was_minimised || !plugin_) return;
  resized = 1;
  ResizeImage();
  if (resized && !stop_requested) {
    resized = 0;
    RenderAgain();
  }
}

// ---- Callbacks (worker thread) -------------------------------------------------------

int CRylImageDialog::ray_errout(const char* text) {
  CRylImageDialog* w = ray_trace_window;
  if (w && w->side_ && text) w->side_->message(text);
  return 1;
}

int CRylImageDialog::ray_setpixel() { return 1; }

void* CRylImageDialog::ray_hwnd() {
  CRylImageDialog* w = ray_trace_window;
  return w && w->side_ ? w->side_->handle() : nullptr;
}

int CRylImageDialog::ray_sync(int row, int rows, const unsigned char* pixels) {
  CRylImageDialog* w = ray_trace_window;
  if (!w) return 1;
  if (w->task_generation_ != w->generation_) return 1;
  if (w->close_requested || w->stop_requested) return 1;
  if (rows <= 0 || !pixels || w->menu_open) return 0;
  int first = 0, count = 0;
  {
    std::lock_guard<std::mutex> lock(w->image_mutex_);
    const int width = w->client_width, height = w->client_height;
    if (row < 0 || row >= height) return 0;
    count = std::min(rows, height - row);
    first = row;
    convert_pixel_rows(pixels, kRayTracerRows, w->image_.data() + static_cast<std::size_t>(row) * width * 3,
                       kRgbRows, width, count);
    int bw = 0, bh = 0;
    if (frame_block_dims(&bw, &bh) && bw == width && bh == height)
      std::memcpy(frame_block_pixels() + static_cast<std::size_t>(row) * width * 3,
                  w->image_.data() + static_cast<std::size_t>(row) * width * 3,
                  static_cast<std::size_t>(count) * width * 3);
  }
  if (w->side_) w->side_->rows_changed(first, count);
  return 0;
}
