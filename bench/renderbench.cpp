// renderbench: a model file opened as File > Open does and ray-traced as
// Render > Raylune... does.
//
//   renderbench [--size WxH] [--out IMAGE] [--keep-scene FILE.pov] [--batch OUT.sce] FILE
//
// Opens FILE through the document (units answered Millimeters), takes the
// scene from the model (a SCENE made from the view's direction when it has
// none, the scene's own camera), then renders through the ray-trace
// window's host with a stand-in window of the size (default 640x480): the
// objects' geometry files, the scene commands and POV-Ray, its rows taken
// as the window takes them. With --out the picture is saved through "sav";
// --keep-scene writes the POV-Ray scene the render ran (the compare
// script's peer renders it with POV-Ray alone). --batch writes the batch
// scene file of FILE as the window's batch writes it ("res" of the size,
// "com fil", "fil OUT.tif") to OUT.sce, with the run's geometry files kept in
// the private folder OUT.data beside it, for `raylune OUT.sce`.
// Prints `stage open`, `stage scene` (geometry files and commands),
// `stage render` (POV-Ray and the rows), `stage total`, `count objects N`,
// `count triangles N`, `count rows N` and `peak_mb MB`. Exit status 1 when
// the file does not open or nothing was rendered.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/language.h"
#include "app/orbit_run.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "app/shell_doc.h"
#include "bench/bench_shell.h"
#include "bench/scratch_folder.h"
#include "commands/document_wiring.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/shell.h"
#include "model/ops/model_init.h"
#include "model/temp_files.h"
#include "platform/folders.h"
#include "render/ray_batch.h"
#include "render/ray_trace_window.h"
#include "texture/texture_cache.h"
#include "view/scene_settings.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double peak_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The window of a run that nobody looks at: its size, and the work it
// posts done at once on this thread.
class HiddenWindow : public RylWindowSide {
 public:
  HiddenWindow(int w, int h) : w_(w), h_(h) {}
  bool create() override { return made_ = true; }
  void destroy() override { made_ = false; }
  bool exists() const override { return made_; }
  void show() override {}
  void client_size(int& w, int& h) const override {
    w = w_;
    h = h_;
  }
  void set_sizing(bool) override {}
  void rows_changed(int, int) override {}
  void post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex_);
    todo_.push_back(std::move(fn));
  }
  void message(const std::string& text) override { std::fprintf(stderr, "renderbench: %s\n", text.c_str()); }
  void* handle() override { return nullptr; }
  void run_posted() {
    std::vector<std::function<void()>> todo;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      todo.swap(todo_);
    }
    for (auto& f : todo) f();
  }

 private:
  int w_, h_;
  bool made_ = false;
  std::mutex mutex_;
  std::vector<std::function<void()>> todo_;
};

int box(const char* text) {
  std::fprintf(stderr, "box: %s\n", text ? text : "");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  int width = 640, height = 480;
  std::string out, keep_scene, batch;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 16384 ||
          height > 16384) {
        std::fprintf(stderr, "renderbench: --size takes WxH\n");
        return 2;
      }
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = std::filesystem::absolute(argv[++i]).string();
    } else if (std::strcmp(argv[i], "--keep-scene") == 0 && i + 1 < argc) {
      keep_scene = argv[++i];
    } else if (std::strcmp(argv[i], "--batch") == 0 && i + 1 < argc) {
      batch = std::filesystem::absolute(argv[++i]).string();
    } else if (!file && argv[i][0] != '-') {
      file = argv[i];
    } else {
      file = nullptr;
      break;
    }
  }
  if (!file) {
    std::fprintf(stderr, "usage: renderbench [--size WxH] [--out IMAGE] [--keep-scene FILE.pov] [--batch OUT.sce] FILE\n");
    return 2;
  }
  ScratchFolder scratch("renderbench");
  if (!scratch.ok() || !temp_dir_set(scratch.path())) return 1;
  bench_shell_install(argv[0], box);
  model_init();
  texture_cache_install();
  model_block_init();
  g_edition.edition = 3;
  install_language_services();
  if (settings_build(settings_catalogue()) != 1) {
    std::fprintf(stderr, "renderbench: no settings\n");
    return 1;
  }
  install_document_services();
  UnitsAnswers answers;
  set_doc_dialogs(&answers);
  init_scene_settings(3, scratch.path());
  init_current_scene();

  raylune_keep_scene_text(!keep_scene.empty());
  int rendered = 0;
  RayluneStats stats;
  {
    CShellDoc doc;
    doc.OnNewDocument();
    auto t = Clock::now();
    const int opened = doc.OpenInFolder(std::filesystem::absolute(file).string());
    if (opened != 1) {
      std::fprintf(stderr, "renderbench: cannot open %s\n", file);
      set_doc_dialogs(nullptr);
      return 1;
    }
    scene_settings_from_model(model_buffer);
    std::printf("stage open %.6f\n", seconds(t, Clock::now()));

    auto host = std::make_unique<CRylImageDialog>();
    auto side = std::make_unique<HiddenWindow>(width, height);
    HiddenWindow* window = side.get();
    host->set_window_side(std::move(side));
    host->app_data_folder = scratch.path();
    std::filesystem::path batch_data;
    if (!batch.empty()) {
      // The geometry files outlive the bench: raylune reads them.
      batch_data = std::filesystem::path(batch).replace_extension(".data");
      if (!make_private_folder(batch_data, nullptr)) {
        std::fprintf(stderr, "renderbench: cannot make %s\n", batch_data.c_str());
        return 1;
      }
      host->app_data_folder = batch_data;
    }
    host->follow_view_camera = 0;
    host->document_title = doc.m_szTitle;
    t = Clock::now();
    host->StartRender();
    std::printf("stage scene %.6f\n", seconds(t, Clock::now()));
    t = Clock::now();
    host->wait_idle();
    window->run_posted();
    if (!out.empty()) {
      host->SendCommand("sav " + out);
      host->wait_idle();
      window->run_posted();
    }
    std::printf("stage render %.6f\n", seconds(t, Clock::now()));
    if (!batch.empty()) {
      // The batch as the window starts it, with the scene file taken instead of started.
      host->batch_width = width;
      host->batch_height = height;
      host->start_immediately = 1;
      host->image_path = std::filesystem::path(batch).replace_extension(".tif").string();
      host->save_extension = ".tif";
      bool written = false;
      batch_hooks().start = [&](const std::filesystem::path&, const std::vector<std::string>& args) {
        std::error_code ec;
        std::filesystem::remove(batch, ec);
        written = std::filesystem::copy_file(args.at(1), batch, ec) && !ec;
        if (written) std::filesystem::permissions(batch, std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write, ec);
        return 0;
      };
      batch_hooks().ask = [](const char*) { return 1; };
      OnStartBatch(*host);
      host->wait_idle();
      window->run_posted();
      if (!written) {
        std::fprintf(stderr, "renderbench: cannot write %s\n", batch.c_str());
        return 1;
      }
    }
    if (host->plugin()) stats = raylune_last_stats(*host->plugin());
    if (!keep_scene.empty() && host->plugin()) {
      std::FILE* f = std::fopen(keep_scene.c_str(), "wb");
      const std::string scene = raylune_last_scene(*host->plugin());
      if (!f || std::fwrite(scene.data(), 1, scene.size(), f) != scene.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "renderbench: cannot write %s\n", keep_scene.c_str());
        return 1;
      }
    }
    rendered = stats.rendered ? 1 : 0;
    host->CloseRayTracer(1);
    window->run_posted();
    host.reset();
    doc.OnCloseDocument();
  }
  set_doc_dialogs(nullptr);
  std::printf("stage total %.6f\ncount objects %zu\ncount triangles %zu\ncount rows %zu\npeak_mb %.1f\n",
              seconds(start, Clock::now()), stats.objects, stats.triangles, stats.rows, peak_mb());
  if (!rendered) {
    std::fprintf(stderr, "renderbench: nothing was rendered\n");
    return 1;
  }
  return 0;
}
