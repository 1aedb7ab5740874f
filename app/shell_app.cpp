#include "app/shell_app.h"
#include "app/arm_input.h"
#include "app/remote_control.h"

#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/filehistory.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/core_values.h"
#include "app/editions.h"
#include "app/language.h"
#include "app/main_frame.h"
#include "app/menus.h"
#include "app/message_boxes.h"
#include "app/query_window.h"
#include "app/missing_image.h"
#include "app/profile.h"
#include "app/program_folders.h"
#include "app/settings_store.h"
#include "app/shell_values.h"
#include "app/shell_doc.h"
#include "app/start_file.h"
#include "app/tip_dialog.h"
#include "app/window_placement.h"
#include "app/tri_edit_link.h"
#include "core/msgcat.h"
#include "core/shell.h"
#include "model/ops/model_init.h"
#include "model/io/running_instance.h"
#include "model/model_list.h"
#include "model/temp_files.h"
#include "texture/texture_cache.h"
#include "platform/process.h"
#include "platform/shared_memory.h"
#include "transform/transform_values.h"
#include "view/shell_view.h"
#include "view/view_settings.h"

#ifndef RV_VERSION
#define RV_VERSION "8.0.0.0"
#endif

namespace {

constexpr int IDS_UNTITLED = 41085;
constexpr int IDS_E_INIMSGSYS = 40070;
constexpr int IDS_RV_SYSTEM_FAIL = 40645;
constexpr int kStartFileTimerMs = 30;
// How often the end of a session looks again whether the frame may go.
constexpr int kCloseRetryMs = 50;

int g_session_ending = 0;
std::string g_product_title;
std::string g_version_string;

// The document manager with the recent-file list of 8 entries.
class ShellDocManager : public wxDocManager {
 public:
  ShellDocManager() : wxDocManager(0, false) { Initialize(); }
  wxFileHistory* OnCreateFileHistory() override { return new RecentFileHistory(8); }
};

CShellDoc* active_document() {
  CShellView* view = get_active_view();
  return view ? dynamic_cast<CShellDoc*>(view->GetDocument()) : nullptr;
}

class AppStartFileHost : public StartFileHost {
 public:
  explicit AppStartFileHost(wxTimer* timer) : timer_(timer) {}
  bool StartViewVisible() override {
    CShellView* view = get_active_view();
    return view && view->IsWindowVisible();
  }
  bool SetStartFileTimer() override { return timer_ && timer_->StartOnce(kStartFileTimerMs); }
  void OpenStartFileNow(const std::filesystem::path& file) override {
    if (CShellDoc* doc = active_document()) doc->OpenStartFile(wxString::FromUTF8(file.string()));
  }
  void OpenStartFileLater(const std::filesystem::path& file) override {
    if (CShellDoc* doc = active_document()) doc->OnOpenDocument(wxString::FromUTF8(file.string()));
  }

 private:
  wxTimer* timer_;
};

void on_end_signal(int) {
  if (CShellApp* app = shell_app()) app->CloseWithoutQuestions();
}

// Unsaved work at the end of a session goes into a snapshot that the next
// start offers back, under the document's file name.
void keep_unsaved_work() {
  const CShellDoc* doc = active_document();
  if (doc && doc->IsModified() && !model_is_empty())
    logout_snapshot_write(doc->GetFilename().utf8_string());
  else
    logout_snapshot_discard();  // saved since an end was asked about
}

// Counts the modal dialogs and boxes that run; once the session ends, none
// is shown any more and each answers Cancel at once.
class ModalCount : public wxModalDialogHook {
 public:
  int open() const { return open_; }

 protected:
  int Enter(wxDialog*) override {
    if (g_session_ending) return wxID_CANCEL;
    ++open_;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override { --open_; }

 private:
  int open_ = 0;
};

ModalCount g_modal_count;
bool g_modal_count_registered = false;

// A start-up failure the framework reports itself, also in quiet mode.
void framework_message(const std::string& text) {
  toolkit_message_box_ui().ShowBox(text, MB_OK | MB_ICONWARNING);
}

}  // namespace

CShellApp::CShellApp() = default;

CShellApp::~CShellApp() = default;

CShellApp* shell_app() { return dynamic_cast<CShellApp*>(wxAppConsole::GetInstance()); }

int shell_session_ending() { return g_session_ending; }

const std::string& GetProductTitle() { return g_product_title; }

const std::string& GetVersionString() { return g_version_string; }

int CShellApp::ParseOwnCommandLine(const std::string& command_tail) {
  ParsedCommandLine parsed = parse_command_tail(module_path_, command_tail);
  g_edition = parsed.edition;
  g_switches = std::move(parsed.switches);
  caller_ = std::move(parsed.caller);
  return 1;
}

int CShellApp::ParseOwnCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed = parse_command_args(module_path_, args);
  g_edition = parsed.edition;
  g_switches = std::move(parsed.switches);
  caller_ = std::move(parsed.caller);
  return 1;
}

void CShellApp::BuildTitles() {
  product_name_ = GetEditionProductName();
  untitled_text_ = GetLangText(IDS_UNTITLED);
  if (untitled_text_.empty()) untitled_text_ = "Untitled";
  if (g_switches.quiet_mode_flag)
    window_title_ = "Tarvolund " + g_switches.shared_image_block_name;
  else
    window_title_ = product_name_ + " - " + untitled_text_;
  app_name_ = product_name_;
  SetAppDisplayName(wxString::FromUTF8(app_name_));
}

void CShellApp::SetDocumentTitle(const std::string& text) {
  untitled_text_ = text;
  window_title_ = product_name_ + " - " + text;
  app_name_ = window_title_;
}

bool CShellApp::OnInit() {
  // The toolkit's own parser would refuse the program's switches: they are
  // read by ParseOwnCommandLine instead.
  if (InitInstance()) return true;
  ReleaseStartUp();
  return false;
}

int CShellApp::OnExit() {
  unload_arm_library();
  ExitInstance();
  return wxApp::OnExit();
}

bool CShellApp::InitInstance() {
  model_init();
  install_language_services();
  install_message_box_services();
  install_query_window_service();
  install_missing_image_service();
  install_tri_edit_link();
  if (!g_modal_count_registered) {
    g_modal_count.Register();
    g_modal_count_registered = true;
  }
  SetSignalHandler(SIGTERM, on_end_signal);
  SetSignalHandler(SIGHUP, on_end_signal);
  Bind(wxEVT_END_SESSION, [this](wxCloseEvent&) { CloseWithoutQuestions(); });
  // The session may end without another word once it was asked: the work is
  // kept now, and the end is not refused.
  Bind(wxEVT_QUERY_END_SESSION, [](wxCloseEvent& e) {
    keep_unsaved_work();
    e.Skip();
  });
  started_ = StartUp();
  return started_;
}

bool CShellApp::StartUp() {
  // The own command line.
  caller_ = CallerValues{};
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(argv[i].utf8_string());
  SetModulePath(argc > 0 ? std::filesystem::path(argv[0].utf8_string()) : "MorvelPro");
  ParseOwnCommandLine(args);

  // Folders, version and product title.
  AppFolders& folders = app_folders();
  folders.program = program_folder();
  version_string_ = RV_VERSION;
  g_version_string = version_string_;
  g_product_title = GetEditionProductName();
  SetUserFolders(folders);
  register_app_folders(folders);

  // Settings, and the core's values from them.
  const int had_file = settings_init(settings_file_name());
  settings_copy_to_core();
  if (!had_file) {
    const wxRect area = wxDisplay(0u).GetClientArea();
    const WorkArea work{area.width, area.height};
    default_window_size_from_work_area(area.IsEmpty() ? nullptr : &work);
  }
  catia_v5_config_ = std::ifstream(folders.program / "CatiaV5Config.dtk").is_open() ? 1 : 0;
  BuildTitles();
  profile_open(app_name_);

  // Quiet mode with a remote screen: the image block another program reads.
  if (g_switches.quiet_mode_flag && g_switches.remote_size_flag &&
      !map_file(g_switches.shared_image_block_name.c_str(), 2 * g_switches.remote_width,
                2 * g_switches.remote_height)) {
    const std::string name = g_switches.shared_image_block_name;
    message_output(MessageKind::kError,
                   (frame_block_error() == EEXIST
                        ? "The shared memory block \"" + name + "\" is already in use."
                        : "The shared memory block \"" + name + "\" cannot be created: " +
                              std::string(std::strerror(frame_block_error())))
                       .c_str());
    return false;
  }

  if (!set_rv_system_default(folders.program)) framework_message(GetLangText(IDS_RV_SYSTEM_FAIL));
  help_file_ = folders.program / edition_row().help_file;
  // Primitives are faceted in edition 2, whatever the settings said.
  set_primitive_faceted_by_edition();
  register_data_folders(folders.program);
  if (!open_msg_catalogue(folders.program.c_str())) MsgBoxIdWarn(IDS_E_INIMSGSYS);
  shortcuts_init(g_edition.edition, g_edition.mvp_flag);
  temp_dir_init();
  // A digitizer arm device puts its commands into the menus.
  if (load_arm_library()) g_switches.digitizer_arm_flag = 1;

  // The document template, the frame and the first document with its view.
  doc_manager_ = new ShellDocManager;
  if (wxConfigBase* config = wxConfigBase::Get(false)) {
    config->SetPath("/Recent File List");
    doc_manager_->FileHistoryLoad(*config);
    config->SetPath("/");
  }
  new wxDocTemplate(doc_manager_, "Model", "*.*", wxString(), "stl", "Model", "3D View",
                    wxCLASSINFO(CShellDoc), wxCLASSINFO(CShellView), wxTEMPLATE_VISIBLE);
  auto* frame = new CMainFrame;
  if (!frame->Create(doc_manager_, wxString::FromUTF8(window_title_))) return false;
  SetTopWindow(frame);
  if (!doc_manager_->CreateNewDocument()) return false;
  if (CShellView* view = get_active_view()) frame->SetViewWindow(view->window());
  PlaceMainWindow();
  frame->Show();

  running_mutex_create();
  recover_undo_files();

  if (caller_.start_file_text.empty()) {
    if (CShellDoc* doc = active_document()) caller_.start_file_text = doc->GetFilename().utf8_string();
  }
  start_file_timer_ = std::make_unique<wxTimer>();
  start_file_timer_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnStartFileTimer(); });
  if (g_switches.start_flag) {
    AppStartFileHost host(start_file_timer_.get());
    start_file_begin(host, g_switches.start_file);
  }
  syslog_open();
  // Quiet mode: the remote program's socket; a live one of the name refuses
  // the start.
  std::string why;
  if (start_remote_control(&why) < 0) {
    message_output(MessageKind::kError, ("Remote control cannot start: " + why).c_str());
    return false;
  }
  // The tip of the day once the main loop runs, after the start file's
  // questions (a tip shown under them ended behind the main window, where
  // its modal loop held the menus); never in quiet mode.
  if (!g_switches.quiet_mode_flag) {
    tip_timer_ = std::make_unique<wxTimer>();
    tip_timer_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTipTimer(); });
    tip_timer_->StartOnce(1);
  }
  return true;
}

void CShellApp::OnTipTimer() {
  if (g_session_ending || !g_main_frame) return;
  const wxEventLoopBase* active = wxEventLoopBase::GetActive();
  if (start_file_busy() || (active && active != GetMainLoop())) {
    tip_timer_->StartOnce(100);
    return;
  }
  show_tip_at_startup(g_main_frame);
}

void CShellApp::OnStartFileTimer() {
  // No file opens while the session ends.
  if (g_session_ending) return;
  AppStartFileHost host(start_file_timer_.get());
  start_file_tick(host);
}

void CShellApp::PlaceMainWindow() {
  CMainFrame* frame = g_main_frame;
  if (g_switches.remote_size_flag) {
    CShellView* view = get_active_view();
    if (!view || !view->window()) return;
    const wxSize f = frame->GetSize();
    const wxSize v = view->window()->GetSize();
    const WindowPlacement p =
        fit_window_to_remote_screen(shell_values(), f.x, f.y, v.x, v.y,
                                    g_switches.remote_width, g_switches.remote_height);
    frame->SetSize(p.x, p.y, p.width, p.height);
    return;
  }
  // The frame stays on the displays whatever the settings file held.
  wxRect all;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) all.Union(wxDisplay(i).GetGeometry());
  const ScreenArea screen{all.x, all.y, all.width, all.height};
  std::vector<std::string> refused;
  const WindowPlacement p = placement_from_window_values(shell_values(), &screen, &refused);
  for (const std::string& line : refused)
    std::fprintf(stderr, "%s: %s\n", settings_file_name().c_str(), line.c_str());
  if (!p.apply) return;
  frame->SetSize(p.x, p.y, p.width, p.height);
  if (p.maximised) frame->Maximize(true);
}

void CShellApp::CloseWithoutQuestions() {
  if (g_session_ending) return;
  g_session_ending = 1;
  // Modal dialogs and boxes end first, with Cancel, so that their loops return.
  for (auto* node = wxTopLevelWindows.GetFirst(); node; node = node->GetNext()) {
    auto* dialog = dynamic_cast<wxDialog*>(node->GetData());
    if (dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
  }
  CallAfter(&CShellApp::CloseWhenUnwound);
}

// The frame goes from the main loop alone: code that waits for a box or a
// dialog, or that yields, must not come back to destroyed windows and
// documents. Until then the close looks again from a timer.
void CShellApp::CloseWhenUnwound() {
  const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (g_modal_count.open() > 0 || !loop || !loop->IsMain() || loop->IsYielding()) {
    if (!close_timer_) {
      close_timer_ = std::make_unique<wxTimer>();
      close_timer_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CloseWhenUnwound(); });
    }
    close_timer_->StartOnce(kCloseRetryMs);
    return;
  }
  keep_unsaved_work();
  CMainFrame* frame = g_main_frame;
  if (frame && wxTopLevelWindows.Find(frame))
    frame->Close(true);
  else
    ExitMainLoop();
}

void CShellApp::ReleaseStartUp() {
  start_file_timer_.reset();
  close_timer_.reset();
  running_mutex_release();
  stop_remote_control();
  unmap_frame_block();
  close_msg_catalogue();
  syslog_close();
  if (doc_manager_) {
    delete doc_manager_;
    doc_manager_ = nullptr;
  }
  profile_close();
}

int CShellApp::ExitInstance() {
  // A clean exit after a session end that did not come leaves nothing to offer.
  if (!g_session_ending) logout_snapshot_discard();
  syslog_close();
  settings_write();
  clear_texture_cache();
  if (doc_manager_) {
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
      config->SetPath("/Recent File List");
      doc_manager_->FileHistorySave(*config);
      config->SetPath("/");
    }
  }
  ReleaseStartUp();
  return 0;
}
