#include "commands/printer_commands.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

#include <iterator>

#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/shell_app.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "formats/qnr_writer.h"
#include "model/io/file_output.h"
#include "model/front_utils.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/ops/printer_handoff.h"
#include "model/selection.h"
#include "view/display_values.h"
#include "view/scene.h"

namespace {

constexpr int kQnr = kHandoffQnr;
constexpr int kStl = 5;
constexpr int kSplitShellQuestion = 41628;
constexpr const char* kReturnFailed = "Orvaset return failed: ";

struct PlatformCommand {
  int id;
  const std::string* path;
  const char* option;
  int file_kind;
};

const PlatformCommand kPlatforms[] = {
    {ID_PLATFORM_OBJETSTUDIO, &ObjetStudioExePath, "-p", kStl},
    {ID_PLATFORM_ORVASET, &OrvasetExePath, "", kQnr},
    {ID_PLATFORM_CATALYST, &StratasysCatalystDir, "", kStl},
    {ID_PLATFORM_INSIGHT, &StratasysInstallDir, "", kStl},
    {ID_PLATFORM_CONTEX, &DesignPrintExePath, "", kQnr},
};

const PlatformCommand* platform(int id) {
  for (const PlatformCommand& p : kPlatforms)
    if (p.id == id) return &p;
  return nullptr;
}

void send(int id) {
  const PlatformCommand* p = platform(id);
  ModelNode* node = selection_first_node();
  if (!p || !node || !printer_program_usable(*p->path)) return;
  send_to_printer_program(*p->path, p->option, p->file_kind, model_node_entity(node));
}

PrinterReturnServices g_return;

void show_failure(const std::string& reason) {
  const std::string text = kReturnFailed + reason;
  if (g_return.show_failure)
    g_return.show_failure(text);
  else if (wxTheApp)
    wxMessageBox(wxString::FromUTF8(text), wxTheApp->GetAppDisplayName(), wxOK);
}

void redraw(const char* reason) {
  if (document_services().redraw_all_views) document_services().redraw_all_views(reason);
}

// For the write: the display settings that bring texture images and
// triangle colours on, the drawing held, and the QNR writer told that the
// model goes back (by the protocol of -z2 or not); all as before afterwards.
class WritingBack {
 public:
  explicit WritingBack(int return_protocol) : options_(qnr_write_options()) {
    DisplayValues& d = display_values();
    teximages_ = d.show_texture_images;
    colours_ = d.stl_colours[0];
    d.show_texture_images = 1;
    d.stl_colours[0] = 1;
    scene_draw_hold(1);
    QnrWriteOptions& o = qnr_write_options();
    o.with_textures = 1;
    o.with_colours = 1;
    o.return_protocol = return_protocol;
    o.writing_back = 1;
  }
  ~WritingBack() {
    qnr_write_options() = options_;
    scene_draw_hold(0);
    DisplayValues& d = display_values();
    d.show_texture_images = teximages_;
    d.stl_colours[0] = colours_;
    redraw("write qnr");
  }
  WritingBack(const WritingBack&) = delete;
  WritingBack& operator=(const WritingBack&) = delete;

 private:
  QnrWriteOptions options_;
  int teximages_ = 0;
  int colours_ = 0;
};

void close_main_window() {
  if (g_return.close_main_window) {
    g_return.close_main_window();
  } else if (wxTheApp) {
    if (wxWindow* top = wxTheApp->GetTopWindow()) top->CallAfter([top] { top->Close(); });
  }
}

const CallerValues& app_caller() {
  static const CallerValues none;
  const CShellApp* app = shell_app();
  return app ? app->caller() : none;
}

}  // namespace

std::string platform_program_path(int command_id) {
  const PlatformCommand* p = platform(command_id);
  return p ? *p->path : std::string();
}

bool UpdatePlatformCommand(int command_id) {
  if (selection_count() > 1 || macro_recording) return false;
  return current_node != nullptr && printer_program_usable(platform_program_path(command_id));
}

void OnPlatformObjetstudio() { send(ID_PLATFORM_OBJETSTUDIO); }
void OnPlatformOrvaset() { send(ID_PLATFORM_ORVASET); }
void OnPlatformCatalyst() { send(ID_PLATFORM_CATALYST); }
void OnPlatformInsight() { send(ID_PLATFORM_INSIGHT); }
void OnPlatformContex() { send(ID_PLATFORM_CONTEX); }

PrinterReturnServices& printer_return_services() { return g_return; }
void printer_return_services_reset() { g_return = PrinterReturnServices{}; }

bool UpdateOrvasetExport(const CallerValues& caller) {
  if (selection_count() > 1 || macro_recording || !current_node || GetOperationStatus() != 0)
    return false;
  return caller.caller_window_number != 0;
}

int ReturnToPrintingProgram(const CallerValues& caller) {
  if (model_has_flagged_icktxt()) {
    const std::string text = interface_text(
        kSplitShellQuestion,
        "The model contains split shells (in a/b groups) \n\rwhich are now stored in a single "
        "shell in Orvaset.\r\nTo allow separate positioning you may want to use \r\nFile > Save "
        "As for separate groups.\r\n\r\nContinue Return to Orvaset?");
    const int yes = MsgBoxYesNo(text.c_str());
    redraw("file save as");
    if (yes != 1) {
      if (document_services().show_model_tree_and_tools)
        document_services().show_model_tree_and_tools();
      return 0;
    }
  }
  // Only the parent is ever told; a caller that is not cannot have the file.
  const int parent = caller.caller_window_number;
  if (const std::string error = printing_program_caller_error(parent); !error.empty()) {
    show_failure(error);
    return 0;
  }
  if (!model_buffer || caller.start_file_text.empty()) {
    show_failure("file save failed");
    return 0;
  }
  int written = 0;
  {
    WritingBack on(g_switches.callback_mode == 2 ? 1 : 0);
    written = printer_handoff_writers().qnr_model(model_buffer, caller.start_file_text);
  }
  if (written != 1) {
    show_failure("file save failed");
    return 0;
  }
  const std::string failed = notify_printing_program(parent, caller.caller_number);
  if (!failed.empty()) {
    show_failure(failed);
    return 0;
  }
  if (document_services().set_modified_flag) document_services().set_modified_flag(0);
  close_main_window();
  return 1;
}

void OnOrvasetExport() { ReturnToPrintingProgram(app_caller()); }

void install_printer_commands(wxEvtHandler* handler) {
  if (!handler) return;
  static constexpr void (*kRun[])() = {OnPlatformObjetstudio, OnPlatformOrvaset,
                                       OnPlatformCatalyst, OnPlatformInsight, OnPlatformContex};
  for (std::size_t i = 0; i < std::size(kPlatforms); ++i) {
    const int id = kPlatforms[i].id;
    const int item = menu_item_id(id);
    handler->Bind(wxEVT_MENU, [run = kRun[i]](wxCommandEvent&) { run(); }, item);
    handler->Bind(wxEVT_UPDATE_UI, [id](wxUpdateUIEvent& e) { e.Enable(UpdatePlatformCommand(id)); },
                  item);
    note_command_handler(id);
  }
  const int item = menu_item_id(ID_ORVASET_EXPORT);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) { OnOrvasetExport(); }, item);
  handler->Bind(wxEVT_UPDATE_UI,
                [](wxUpdateUIEvent& e) { e.Enable(UpdateOrvasetExport(app_caller())); }, item);
  note_command_handler(ID_ORVASET_EXPORT);
}
