#include "app/rp_batch_process.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ctime>

#include "app/file_dialog.h"
#include "app/language.h"
#include "app/macros.h"
#include "app/render_hooks.h"
#include "app/window_texts.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/batch_control.h"
#include "model/io/tool_runner.h"
#include "model/ops/batch_projects.h"
#include "model/selection.h"
#include "model/temp_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int IDD_RP_BATCH_PROCESS = 10477;
constexpr int IDC_RP_TRIANGULATE = 30495, IDC_RP_REPAIR = 30524;
constexpr int IDC_RP_START_TIME = 30088, IDC_RP_START_EDIT = 32183;
constexpr int IDC_RP_INPUT_BROWSE = 30058, IDC_RP_INPUT_EDIT = 32173;
constexpr int IDC_RP_OUTPUT_BROWSE = 30073, IDC_RP_OUTPUT_EDIT = 32176;
constexpr int IDC_RP_ADD_QUEUE = 30105;
constexpr int IDS_EXBATCH_ERR6 = 40623;

const char* const kTools[] = {"igesmesh", "meshmend"};

std::string now_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return rylbatch_time_text(local);
}

}  // namespace

RpBatchValues& rp_batch_values() {
  static RpBatchValues values;
  return values;
}

fs::path rp_batch_program(int operation) { return tool_program_folder() / kTools[operation == 1 ? 1 : 0]; }

bool rp_batch_program_allowed(const fs::path& program) {
  if (program.empty() || program.parent_path() != tool_program_folder()) return false;
  for (const char* tool : kTools)
    if (program.filename() == tool) return true;
  return false;
}

int rp_batch_queue_job(const RpBatchValues& values, const fs::path& program) {
  const fs::path prog = program.empty() ? rp_batch_program(values.operation) : program;
  if (!rp_batch_program_allowed(prog)) return 0;
  const bool repair = values.operation == 1;
  const fs::path project = make_numbered_path({}, repair ? "RVrepair" : "RVtriang", "rpj");
  if (project.empty()) return 0;
  const int written = repair ? repair_project_write(project, values.output, values.input)
                             : triangulate_project_write(project, values.output, values.input);
  if (!written) {
    std::error_code ec;
    fs::remove(project, ec);
    return 0;
  }
  const int h = rylbatch_init(kRylBatchWrite);
  if (!h) {
    MsgBoxOk(GetLangTextOr(IDS_EXBATCH_ERR6, "Can't get batch control handle").c_str());
    return 0;
  }
  const std::string now = now_text();
  const bool ok = rylbatch_set_text(h, kRylJob, project.string()) && rylbatch_set_text(h, kRylCre, now) &&
                  rylbatch_set_text(h, kRylTrig, values.start_time.empty() ? now : values.start_time) &&
                  rylbatch_set_text(h, kRylProg, prog.string()) && rylbatch_set_field(h, kRylStatus, kRylQueue);
  const int id = ok ? rylbatch_write_new(h, 0) : 0;
  rylbatch_free(h);
  return id;
}

// ---- The dialog ---------------------------------------------------------------------

CRpBatchProcess::CRpBatchProcess(wxWindow* parent)
    : wxDialog(parent, IDD_RP_BATCH_PROCESS, "RP Batch Process"),
      values(rp_batch_values()) {
  const auto text = [](int id, const char* fallback) { return wxString::FromUTF8(GetLangTextOr(id, fallback)); };
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* op = new wxStaticBoxSizer(wxHORIZONTAL, this, text(32170, "Operation"));
  triangulate_ = new wxRadioButton(op->GetStaticBox(), IDC_RP_TRIANGULATE, text(IDC_RP_TRIANGULATE, "Triangulate"),
                                   wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  repair_ = new wxRadioButton(op->GetStaticBox(), IDC_RP_REPAIR, text(IDC_RP_REPAIR, "Repair"));
  op->Add(triangulate_, 0, wxALL, 4);
  op->Add(repair_, 0, wxALL, 4);
  top->Add(op, 0, wxEXPAND | wxALL, 8);

  // Label, button and read-only field in three aligned columns.
  auto* grid = new wxFlexGridSizer(3, 6, 6);
  grid->AddGrowableCol(2, 1);
  const auto row = [&](int label_id, const char* label, int button_id, const char* button, int edit_id) {
    if (label)
      grid->Add(new wxStaticText(this, label_id, text(label_id, label)), 0, wxALIGN_CENTER_VERTICAL);
    else
      grid->AddSpacer(0);
    grid->Add(new wxButton(this, button_id, text(button_id, button)), 0, wxEXPAND);
    auto* edit = new wxTextCtrl(this, edit_id, wxEmptyString, wxDefaultPosition, wxSize(280, -1), wxTE_READONLY);
    grid->Add(edit, 1, wxEXPAND);
    return edit;
  };
  start_ = row(0, nullptr, IDC_RP_START_TIME, "Start time", IDC_RP_START_EDIT);
  input_ = row(32179, "Input file:", IDC_RP_INPUT_BROWSE, "Browse", IDC_RP_INPUT_EDIT);
  output_ = row(32181, "Output file:", IDC_RP_OUTPUT_BROWSE, "Browse", IDC_RP_OUTPUT_EDIT);
  top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  if (!render_hooks().pick_batch_start) FindWindow(IDC_RP_START_TIME)->Disable();

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, IDC_RP_ADD_QUEUE, text(IDC_RP_ADD_QUEUE, "Add to Queue")), 0, wxRIGHT, 16);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, text(41074, "OK")), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, text(41075, "Cancel")));
  top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_RP_BATCH_PROCESS, texts);
  ShowValues();

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(true); }, IDC_RP_INPUT_BROWSE);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(false); }, IDC_RP_OUTPUT_BROWSE);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStartTime(); }, IDC_RP_START_TIME);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Queue(); }, IDC_RP_ADD_QUEUE);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Queue()) EndModal(wxID_OK);
  }, wxID_OK);
}

void CRpBatchProcess::ShowValues() {
  triangulate_->SetValue(values.operation == 0);
  repair_->SetValue(values.operation == 1);
  start_->ChangeValue(wxString::FromUTF8(values.start_time));
  input_->ChangeValue(wxString::FromUTF8(values.input));
  output_->ChangeValue(wxString::FromUTF8(values.output));
}

void CRpBatchProcess::ReadValues() {
  values.operation = repair_->GetValue() ? 1 : 0;
  values.start_time = start_->GetValue().utf8_string();
  values.input = input_->GetValue().utf8_string();
  values.output = output_->GetValue().utf8_string();
}

void CRpBatchProcess::OnBrowse(bool input) {
  ReadValues();
  const std::string filter = input && values.operation == 0 ? "IGES (*.igs,*.iges)|*.igs;*.iges||"
                                                            : "STL (*.stl)|*.stl||";
  const long style = input ? wxFD_OPEN | wxFD_FILE_MUST_EXIST : wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
  wxFileDialog dlg(this, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString, toolkit_filter(filter), style);
  if (dlg.ShowModal() != wxID_OK) return;
  (input ? values.input : values.output) = dlg.GetPath().utf8_string();
  ShowValues();
}

void CRpBatchProcess::OnStartTime() {
  ReadValues();
  std::tm start{};
  if (!render_hooks().pick_batch_start || !render_hooks().pick_batch_start(start)) return;
  values.start_time = rylbatch_time_text(start);
  ShowValues();
}

bool CRpBatchProcess::Queue() {
  ReadValues();
  last_id_ = rp_batch_queue_job(values);
  rp_batch_values() = values;
  return last_id_ != 0;
}

void OnRpBatchProcess() {
  CRpBatchProcess dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  dlg.ShowModal();
  rp_batch_values() = dlg.values;
}

bool rp_batch_process_enabled() {
  return selection_count() <= 1 && macro_recording == 0 && GetOperationStatus() == 0;
}
