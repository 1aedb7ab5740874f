// The program's remote target: the active view's remote operations, the
// document's remote entries, and the socket that carries the requests.
#include <wx/app.h>
#include <wx/timer.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/doc_view_commands.h"
#include "app/frame_commands.h"
#include "app/main_frame.h"
#include "app/model_bar.h"
#include "app/remote_control.h"
#include "app/rv_tree_ctrl.h"
#include "app/shell_doc.h"
#include "model/model_list.h"
#include "model/temp_files.h"
#include "platform/local_ipc.h"
#include "platform/process.h"
#include "view/remote_view.h"
#include "view/shell_view.h"
#include "view/view_hooks.h"

namespace {

CShellDoc* remote_document() {
  CShellView* view = get_active_view();
  return view ? dynamic_cast<CShellDoc*>(view->GetDocument()) : nullptr;
}

class ShellRemoteTarget : public RemoteTarget {
 public:
  bool has_view() override { return get_active_view() != nullptr; }
  bool has_document() override { return remote_document() != nullptr; }

  void RmtSpinStart() override { view()->RmtSpinStart(); }
  void RmtSpinStop() override { view()->RmtSpinStop(); }
  bool RmtIsSpinning() override { return view()->RmtIsSpinning(); }
  void RmtSpinSpeed(int n) override { view()->RmtSpinSpeed(n); }
  void RmtRotate(int a, int b, int c, int d) override { view()->RmtRotate(a, b, c, d); }
  void RmtZoom(int a, int b, int c, int d) override { view()->RmtZoom(a, b, c, d); }
  void RmtPan(int a, int b, int c, int d) override { view()->RmtPan(a, b, c, d); }
  void RmtZoomIn() override { view()->RmtZoomIn(); }
  void RmtZoomOut() override { view()->RmtZoomOut(); }
  int RmtDistance(int a, int b, int c, int d, double& out) override {
    return view()->RmtDistance(a, b, c, d, out);
  }
  int RmtPoint(int x, int y, double p[3]) override { return view()->RmtPoint(x, y, p[0], p[1], p[2]); }
  int RmtRadius(const int pts[6], double& r, double c[3]) override {
    return view()->RmtRadius(pts, r, c[0], c[1], c[2]);
  }
  int RmtAngle(const int pts[6], double& a) override { return view()->RmtAngle(pts, a); }
  int RmtVolume() override { return view()->RmtVolume(); }
  int RmtRayluneStart() override { return view()->RmtRayluneStart(); }
  int RmtRayluneStop() override { return view()->RmtRayluneStop(); }
  int RmtRayluneFinish() override { return view()->RmtRayluneFinish(); }

  void RemoteClearModel() override { doc_remote_clear_model(*remote_document()); }
  int RemoteOpen(const std::filesystem::path& path) override {
    return doc_remote_open(*remote_document(), path.string());
  }
  void RemoteFit() override { doc_view_fit_object(); }
  void RemoteOk() override {
    if (!g_main_frame) return;
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_RETURN;
    key.SetEventObject(g_main_frame);
    g_main_frame->GetEventHandler()->AddPendingEvent(key);
  }
  void RemoteEnd() override {
    if (g_main_frame) g_main_frame->CallAfter([] { g_main_frame->Close(false); });
  }
  void RemoteView(int axis, int negative) override {
    static constexpr int kKinds[3][2] = {{3, 0}, {4, 1}, {5, 2}};
    CShellView* v = view();
    v->ChangeViewDir(axis >= 0 && axis < 3 ? kKinds[axis][negative ? 1 : 0] : -1, 0);
  }
  // The item database is not part of this program yet: logged and handled.
  void RemoteItem(int code, const std::string& data) override {
    CShellDoc* doc = remote_document();
    switch (code) {
      case RC_JB_SHANK: doc->DoJewelryShank(0, data); break;
      case RC_JB_SETTING: doc->DoJewelrySetting(0, data); break;
      case RC_JB_STONE: doc->DoJewelryStone(0, data); break;
      case RC_JB_OTHER: doc->DoJewelryOther(0, data); break;
      case RC_JB_START: doc->StartJewelry(); break;
      case RC_JB_FINISH: doc->FinishJewelry(); break;
      case RC_JB_BACKGROUND: doc->DoJewelryBackground(0, data); break;
      case RC_JB_ENVIRONMENT: doc->DoJewelryEnvironment(0, data); break;
      default: break;
    }
  }
  void RemoteSceneMode(int mode) override {
    if (mode == 2)
      model_bar_set_render_mode();
    else
      model_bar_set_view_mode();
  }
  void RemoteShading(int shaded, int wireframe) override {
    if (auto f = view_hooks().set_model_shading) f(shaded, wireframe);
  }
  // Materials by name come with the material library; until then nothing.
  void RemoteMaterial(const std::string&) override {}
  void RemoteColour(const float rgb[3]) override {
    if (!model_list_head) return;
    current_node = model_list_head;
    CModelDialogBar::ChangeModelColor(rgb);
  }
  void PostCommand(const std::string& command) override {
    if (!wxTheApp) return;
    wxTheApp->CallAfter([command] {
      std::string reply;
      if (CRemoteControl* rc = remote_control()) rc->OnRemoteMessage(command, reply);
    });
  }

 private:
  static CShellView* view() { return get_active_view(); }
};

// The socket's watcher on the UI thread.
class RemoteWatch : public wxEvtHandler {
 public:
  RemoteWatch() : timer_(this) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
    timer_.Start(10);
  }
  ~RemoteWatch() override { timer_.Stop(); }
  LocalIpcServer server;

 private:
  void Poll() {
    server.poll([](const std::string& request, std::string& reply) {
      return frame_remote_request(request, reply);
    });
  }
  wxTimer timer_;
};

struct RemoteState {
  ShellRemoteTarget target;
  std::unique_ptr<CRemoteControl> control;
  std::unique_ptr<RemoteWatch> watch;
};
std::unique_ptr<RemoteState> g_remote;

}  // namespace

CRemoteControl* remote_control() { return g_remote ? g_remote->control.get() : nullptr; }

int start_remote_control(std::string* why) {
  if (!g_switches.quiet_mode_flag) return 0;
  if (g_switches.remote_size_flag) {
    remote_screen_size.width = g_switches.remote_width;
    remote_screen_size.height = g_switches.remote_height;
  }
  auto state = std::make_unique<RemoteState>();
  state->watch = std::make_unique<RemoteWatch>();
  const int e =
      state->watch->server.open(local_ipc_folder(), g_switches.shared_image_block_name);
  if (e != 0) {
    if (why)
      *why = e == EADDRINUSE ? "another program already answers as \"" +
                                   g_switches.shared_image_block_name + "\""
                             : std::string(std::strerror(e));
    return -1;
  }
  state->control = std::make_unique<CRemoteControl>(
      &state->target, remote_screen_size.width, remote_screen_size.height,
      program_folder() / "Samples", [](const std::string& line) { syslog_write(line.c_str()); });
  frame_services().remote_request = [](const std::string& request, std::string& reply) {
    CRemoteControl* rc = remote_control();
    return rc ? rc->OnRemoteMessage(request, reply) : 0;
  };
  g_remote = std::move(state);
  return 1;
}

void stop_remote_control() {
  if (!g_remote) return;
  g_remote->watch->server.close();
  g_remote.reset();
}
