#include "render/raylune_page.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "core/alloc.h"
#include "core/scene.h"
#include "core/shell.h"
#include "model/temp_files.h"
#include "model/model_list.h"
#include "render/ray_batch.h"
#include "render/ray_trace_window.h"
#include "view/scene.h"

namespace {

constexpr int kTimeRefusedText = 40624, kNotWritableText = 40625, kDefaultNotWritableText = 40626;
constexpr const char* kMacroPixels[] = {"32", "16", "8", "4", "2", "1"};
constexpr const char* kResultFilter =
    "TIFF files (*.tif)|*.tif|BMP files (*.bmp)|*.bmp|JPEG files (*.jpg)|*.jpg|Tarvolund RGB files "
    "(*.raw)|*.raw|Tarvolund RGB files (*.rgb)|*.rgb||";

bool parse_int(const wxString& text, int& out) {
  const std::string s = text.ToStdString();
  const char* b = s.c_str();
  while (*b == ' ') ++b;
  const char* e = s.c_str() + s.size();
  const auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr != b;
}

bool parse_float(const wxString& text, float& out) {
  const std::string s = text.ToStdString();
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr != s.data();
}

// A folder counts as writable when a temporary file can be made in it.
bool folder_writable(const std::string& folder) {
  if (folder.empty()) return false;
  std::string pattern = folder + "/ttXXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(pattern.c_str());
  return true;
}

std::string int_text(int v) { return std::to_string(v); }

wxTextCtrl* text_of(const wxWindow* page, int id) { return dynamic_cast<wxTextCtrl*>(page->FindWindow(id)); }
wxCheckBox* box_of(const wxWindow* page, int id) { return dynamic_cast<wxCheckBox*>(page->FindWindow(id)); }

}  // namespace

// ---- Rules ----------------------------------------------------------------------------

void apply_keep_aspect(CRylImageDialog& host, int on, bool height_edited_last) {
  host.batch_keep_aspect = on ? 1 : 0;
  if (!on || host.image_width <= 0 || host.image_height <= 0) return;
  if (height_edited_last)
    host.batch_width = static_cast<int>(double(host.batch_height) * host.image_width / host.image_height + 0.5);
  else
    host.batch_height = static_cast<int>(double(host.batch_width) * host.image_height / host.image_width + 0.5);
}

bool batch_start_accepted(const std::tm& date, const std::tm& time, const std::tm& now) {
  const int picked[5] = {date.tm_year, date.tm_mon, date.tm_mday, time.tm_hour, time.tm_min};
  const int present[5] = {now.tm_year, now.tm_mon, now.tm_mday, now.tm_hour, now.tm_min};
  for (int i = 0; i < 5; ++i)
    if (picked[i] != present[i]) return picked[i] > present[i];
  return true;
}

void split_result_file(const std::string& result, const std::string& extension, std::string& folder,
                       std::string& name) {
  std::size_t at = result.find_last_of('\\');
  if (at == std::string::npos || at == 0) at = result.find_last_of('/');
  if (at == std::string::npos) {
    folder.clear();
    name = result;
  } else {
    folder = result.substr(0, at);
    name = result.substr(at + 1);
  }
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  name += extension;
}

const char* result_extension(int filter) {
  static const char* kExt[] = {".tif", ".bmp", ".jpg", ".raw", ".rgb"};
  return filter >= 1 && filter <= 5 ? kExt[filter - 1] : kExt[0];
}

void rotate_point_xy(double angle, const double p[3], double cx, double cy, double out[3]) {
  const double a = angle * M_PI / 180.0;
  const double x = p[0] - cx, y = p[1] - cy;
  const double c = std::cos(a), s = std::sin(a);
  const double z = p[2];
  out[0] = x * c - y * s + cx;
  out[1] = x * s + y * c + cy;
  out[2] = z;
}

void write_turntable_camera(std::string& out, int count, int angle, int frame, int kind, int light,
                            double stereo_angle, double* stereo_eye) {
  if (!model_buffer || count < 1) return;
  float e[3] = {0, 0, 0}, t[3] = {0, 0, 0};
  if (!get_scene_eye(model_buffer, e) || !get_scene_target(model_buffer, t)) return;
  const double turn = angle == 0 || angle == 360 ? (frame - 1) * 6.283185308 / count
                                                 : (frame - 1) * angle * M_PI / 180.0 / count;
  const double degrees = turn * 180.0 / M_PI;
  if (kind == 1) {
    const double eye[3] = {e[0], e[1], e[2]};
    double turned[3];
    rotate_point_xy(degrees, eye, t[0], t[1], turned);
    out += command_line("eye %.3f %.3f %.3f", turned[0], turned[1], turned[2]) + "\n";
    if (stereo_eye) rotate_point_xy(stereo_angle, turned, t[0], t[1], stereo_eye);
    return;
  }
  if (light < 1 || light > count_scene_lights(model_buffer)) return;
  float p[3] = {0, 0, 0};
  if (!get_light_position(model_buffer, light, p)) return;
  const double pos[3] = {p[0], p[1], p[2]};
  double turned[3];
  rotate_point_xy(degrees, pos, t[0], t[1], turned);
  out += command_line("spo %d %.3f %.3f %.3f", light, turned[0], turned[1], turned[2]) + "\n";
}

// ---- CRylBatchDlg --------------------------------------------------------------------

CRylBatchDlg::CRylBatchDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, GetLangTextOr(10382, "Raylune Batch Process")) {
  auto* grid = new wxFlexGridSizer(2, 6, 6);
  grid->Add(new wxStaticText(this, wxID_ANY, GetLangTextOr(31503, "Date:")), 0, wxALIGN_CENTER_VERTICAL);
  date_ = new wxDatePickerCtrl(this, IDC_MONTHCALENDAR);
  grid->Add(date_, 0, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, GetLangTextOr(31505, "Time:")), 0, wxALIGN_CENTER_VERTICAL);
  time_ = new wxTimePickerCtrl(this, IDC_DATETIME);
  grid->Add(time_, 0, wxEXPAND);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxALL, 10);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* def = new wxButton(this, IDC_RYLBATCHDEFAULT, GetLangTextOr(30047, "Make default"));
  row->Add(def, 0, wxRIGHT, 6);
  row->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 6);
  row->Add(new wxButton(this, wxID_CANCEL, GetLangTextOr(2, "Cancel")));
  top->Add(row, 0, wxALL | wxALIGN_RIGHT, 10);
  SetSizerAndFit(top);
  def->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MakeDefault(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (OnOK()) EndModal(wxID_OK);
  }, wxID_OK);
  OnInitDialog();
}

void CRylBatchDlg::OnInitDialog() { MakeDefault(); }

void CRylBatchDlg::MakeDefault() {
  const std::time_t now = (clock ? clock() : std::time(nullptr)) + 3600;
  const wxDateTime when(now);
  date_->SetValue(when);
  time_->SetValue(when);
}

bool CRylBatchDlg::OnOK() {
  const wxDateTime d = date_->GetValue(), t = time_->GetValue();
  date = tm{};
  date.tm_year = d.GetYear() - 1900;
  date.tm_mon = static_cast<int>(d.GetMonth());
  date.tm_mday = d.GetDay();
  time = tm{};
  time.tm_hour = t.GetHour();
  time.tm_min = t.GetMinute();
  time.tm_sec = t.GetSecond();
  const std::time_t now_t = clock ? clock() : std::time(nullptr);
  std::tm now{};
  localtime_r(&now_t, &now);
  if (!batch_start_accepted(date, time, now)) {
    MsgBoxOk(GetLangTextOr(kTimeRefusedText, "Sorry, chosen start time is not valid").c_str());
    return false;
  }
  return true;
}

bool run_batch_start_dialog(std::tm& start) {
  CRylBatchDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  if (dlg.ShowModal() != wxID_OK) return false;
  start = std::tm{};
  start.tm_year = dlg.date.tm_year;
  start.tm_mon = dlg.date.tm_mon;
  start.tm_mday = dlg.date.tm_mday;
  start.tm_hour = dlg.time.tm_hour;
  start.tm_min = dlg.time.tm_min;
  start.tm_sec = dlg.time.tm_sec;
  start.tm_isdst = -1;
  return true;
}

// ---- CRaylunePage --------------------------------------------------------------------

CRaylunePage::CRaylunePage(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  const auto label = [this](int id, const char* text) { return new wxStaticText(this, wxID_ANY, GetLangTextOr(id, text)); };
  const auto edit = [this](int id, int width, long style = 0) {
    return new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition, wxSize(width, -1), style);
  };
  const auto check = [this](int id, const char* text) { return new wxCheckBox(this, id, GetLangTextOr(id, text)); };
  const auto button = [this](int id, const char* text) { return new wxButton(this, id, GetLangTextOr(id, text)); };

  auto* top = new wxBoxSizer(wxVERTICAL);
  // User interface.
  auto* ui = new wxStaticBoxSizer(wxVERTICAL, this, GetLangTextOr(31650, "User interface"));
  auto* ui_row = new wxBoxSizer(wxHORIZONTAL);
  ui_row->Add(check(IDC_RYL_SHADOWS, "Shadows"), 0, wxRIGHT, 12);
  ui_row->Add(check(IDC_RYL_CAMERAVIEW, "Camera view"), 0, wxRIGHT, 12);
  ui_row->Add(check(IDC_RYL_AUTOUPDATE, "Auto update"), 0, wxRIGHT, 12);
  ui->Add(ui_row, 0, wxALL, 4);
  auto* size_row = new wxBoxSizer(wxHORIZONTAL);
  size_row->Add(label(31424, "Batch image size:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  size_row->Add(edit(IDC_RYL_BATCHWIDTH, 70), 0, wxRIGHT, 4);
  size_row->Add(label(31427, "x"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  size_row->Add(edit(IDC_RYL_BATCHHEIGHT, 70), 0, wxRIGHT, 12);
  size_row->Add(check(IDC_RYL_KEEPASPECT, "Keep preview aspect ratio"), 0, wxALIGN_CENTER_VERTICAL);
  ui->Add(size_row, 0, wxALL, 4);
  auto* batch_row = new wxBoxSizer(wxHORIZONTAL);
  batch_row->Add(check(IDC_RYL_IMMEDIATE, "Start immediately"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  batch_row->Add(check(IDC_RYL_3DIMAGES, "Stereo images"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  batch_row->Add(edit(IDC_RYL_STEREO_ANGLE, 50), 0, wxRIGHT, 4);
  batch_row->Add(label(32146, "0-5 degrees"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  batch_row->Add(button(IDC_RYL_STARTBATCH, "Start batch process"), 0);
  ui->Add(batch_row, 0, wxALL, 4);
  auto* tt_row = new wxBoxSizer(wxHORIZONTAL);
  tt_row->Add(label(31624, "Images:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  tt_row->Add(edit(IDC_RYL_TT_IMAGES, 50), 0, wxRIGHT, 8);
  tt_row->Add(label(32071, "Angle:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  tt_row->Add(edit(IDC_RYL_TT_ANGLE, 50), 0, wxRIGHT, 8);
  tt_row->Add(label(31628, "Delay:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  tt_row->Add(edit(IDC_RYL_TT_MINUTES, 40), 0, wxRIGHT, 4);
  tt_row->Add(label(31630, "min"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  tt_row->Add(edit(IDC_RYL_TT_SECONDS, 40), 0, wxRIGHT, 4);
  tt_row->Add(label(31631, "sec"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  tt_row->Add(button(IDC_RYL_TURNTABLE, "Create Turntable "), 0);
  ui->Add(tt_row, 0, wxALL, 4);
  top->Add(ui, 0, wxEXPAND | wxALL, 6);
  // Files.
  auto* files = new wxStaticBoxSizer(wxVERTICAL, this, GetLangTextOr(31651, "Files"));
  auto* result_row = new wxBoxSizer(wxHORIZONTAL);
  result_row->Add(label(31632, "Result file(s):"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  result_row->Add(edit(IDC_RYL_RESULT, 320, wxTE_READONLY), 1, wxRIGHT, 4);
  result_row->Add(button(IDC_RYL_RESULT_BROWSE, "Browse"), 0);
  files->Add(result_row, 0, wxEXPAND | wxALL, 4);
  auto* radio_row = new wxBoxSizer(wxHORIZONTAL);
  radio_row->Add(new wxRadioButton(this, IDC_RYL_USEMODELDIR,
                                   GetLangTextOr(IDC_RYL_USEMODELDIR, "Use model folder    (TEMP if read-only)"),
                                   wxDefaultPosition, wxDefaultSize, wxRB_GROUP),
                 0, wxRIGHT, 12);
  radio_row->Add(new wxRadioButton(this, IDC_RYL_USEFOLDER, GetLangTextOr(IDC_RYL_USEFOLDER, "Use folder")), 0);
  files->Add(radio_row, 0, wxALL, 4);
  auto* folder_row = new wxBoxSizer(wxHORIZONTAL);
  folder_row->Add(edit(IDC_RYL_FOLDER, 320), 1, wxRIGHT, 4);
  folder_row->Add(button(IDC_RYL_TEMP_BROWSE, "Browse"), 0);
  files->Add(folder_row, 0, wxEXPAND | wxALL, 4);
  top->Add(files, 0, wxEXPAND | wxALL, 6);
  // Performance and quality.
  auto* perf = new wxStaticBoxSizer(wxVERTICAL, this, GetLangTextOr(31652, "Performance/quality"));
  auto* grid = new wxFlexGridSizer(4, 4, 8);
  grid->Add(label(31201, "Initial macropixel size:"), 0, wxALIGN_CENTER_VERTICAL);
  auto* pixels = new wxChoice(this, IDC_RYL_MACROPIX);
  for (const char* p : kMacroPixels) pixels->Append(p);
  grid->Add(pixels);
  grid->Add(label(31210, "Level of detail:"), 0, wxALIGN_CENTER_VERTICAL);
  auto* detail = new wxChoice(this, IDC_RYL_DETAIL);
  for (const char* d : {"Small", "Medium", "Huge"}) detail->Append(d);
  grid->Add(detail);
  grid->Add(label(31278, "Max. reflection rays:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(edit(IDC_RYL_REFRAYS, 60));
  grid->Add(label(31394, "Antialiasing level:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(edit(IDC_RYL_AALEVEL, 60));
  grid->Add(label(31392, "Antialiasing tolerance:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(edit(IDC_RYL_AATOLER, 60));
  perf->Add(grid, 0, wxALL, 4);
  perf->Add(button(IDC_RYLSAVEDEF_BUTTON, "Save as default"), 0, wxALL, 4);
  top->Add(perf, 0, wxEXPAND | wxALL, 6);
  SetSizer(top);

  // Handlers: each acts on the host at once.
  const auto on_box = [this](int id, std::function<void(CRylImageDialog&, bool)> f) {
    box_of(this, id)->Bind(wxEVT_CHECKBOX, [this, f](wxCommandEvent& e) {
      if (CRylImageDialog* h = host()) f(*h, e.IsChecked());
    });
  };
  on_box(IDC_RYL_CAMERAVIEW, [](CRylImageDialog& h, bool on) { h.follow_view_camera = on ? 0 : 1; });
  on_box(IDC_RYL_SHADOWS, [](CRylImageDialog& h, bool on) {
    h.shadows = on ? 1 : 0;
    if (h.IsLoaded()) h.SendCommand(on ? "csh y" : "csh n");
  });
  on_box(IDC_RYL_AUTOUPDATE, [](CRylImageDialog& h, bool on) { h.auto_update = on ? 1 : 0; });
  on_box(IDC_RYL_IMMEDIATE, [this](CRylImageDialog& h, bool on) {
    ReadData();
    h.start_immediately = on ? 1 : 0;
  });
  on_box(IDC_RYL_3DIMAGES, [this](CRylImageDialog& h, bool on) {
    ReadData();
    h.stereo = on ? 1 : 0;
    h.stereo_angle = stereo_angle;
  });
  box_of(this, IDC_RYL_KEEPASPECT)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnKeepAspect(); });
  pixels->Bind(wxEVT_CHOICE, [this, pixels](wxCommandEvent&) {
    int v = 0;
    if (CRylImageDialog* h = host(); h && parse_int(pixels->GetStringSelection(), v)) h->macro_pixel = v;
  });
  detail->Bind(wxEVT_CHOICE, [this, detail](wxCommandEvent&) {
    if (CRylImageDialog* h = host()) h->detail_level = detail->GetSelection();
  });
  const auto ranged = [this](int id, int hi, int CRylImageDialog::*field) {
    wxTextCtrl* t = text_of(this, id);
    t->Bind(wxEVT_TEXT, [this, t, hi, field](wxCommandEvent&) {
      CRylImageDialog* h = host();
      if (filling_ || !h || t->GetValue().empty()) return;
      int v = 0;
      if (parse_int(t->GetValue(), v) && v >= 0 && v <= hi) h->*field = v;
      else t->ChangeValue(int_text(h->*field));
    });
  };
  ranged(IDC_RYL_REFRAYS, 100, &CRylImageDialog::reflection_depth);
  ranged(IDC_RYL_AALEVEL, 200, &CRylImageDialog::antialias_level);
  ranged(IDC_RYL_AATOLER, 200, &CRylImageDialog::antialias_threshold);
  text_of(this, IDC_RYL_AATOLER)->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    if (CRylImageDialog* h = host()) text_of(this, IDC_RYL_AATOLER)->ChangeValue(int_text(h->antialias_threshold));
    e.Skip();
  });
  text_of(this, IDC_RYL_BATCHWIDTH)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnBatchSizeChanged(false); });
  text_of(this, IDC_RYL_BATCHHEIGHT)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnBatchSizeChanged(true); });
  for (int id : {IDC_RYL_TT_IMAGES, IDC_RYL_TT_SECONDS, IDC_RYL_TT_MINUTES})
    text_of(this, id)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
      if (!filling_) ReadData();
    });
  text_of(this, IDC_RYL_STEREO_ANGLE)->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    ReadData();
    if (CRylImageDialog* h = host()) h->stereo_angle = stereo_angle;
    e.Skip();
  });
  FindWindow(IDC_RYL_USEMODELDIR)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
    if (CRylImageDialog* h = host()) h->use_model_folder = 1;
    RefreshRadio();
  });
  FindWindow(IDC_RYL_USEFOLDER)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnUseFolder(); });
  FindWindow(IDC_RYL_TEMP_BROWSE)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    CRylImageDialog* h = host();
    if (!h) return;
    std::string start = h->explicit_folder;
    if (!start.empty() && !folder_writable(start)) {
      MsgBoxOk(GetLangTextOr(kDefaultNotWritableText, "Warning: default folder is not writable").c_str());
      start = folder_writable(get_temp_dir().string()) ? get_temp_dir().string() : std::string();
    }
    wxDirDialog dlg(this, wxDirSelectorPromptStr, start);
    if (dlg.ShowModal() == wxID_OK) {
      const std::string chosen = dlg.GetPath().ToStdString();
      if (folder_writable(chosen)) {
        h->work_folder = h->explicit_folder = chosen;
        h->work_folder_ok = 1;
        h->use_model_folder = 0;
      } else {
        MsgBoxOk(GetLangTextOr(kNotWritableText, "The selected folder is not writable").c_str());
      }
    }
    text_of(this, IDC_RYL_FOLDER)->ChangeValue(h->explicit_folder);
    RefreshRadio();
  });
  FindWindow(IDC_RYL_RESULT_BROWSE)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    CRylImageDialog* h = host();
    if (!h) return;
    std::string folder, name;
    split_result_file(result_file, h->save_extension, folder, name);
    wxFileDialog dlg(this, wxFileSelectorPromptStr, folder, name, kResultFilter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    dlg.SetFilterIndex(std::max(0, h->save_filter - 1));
    if (dlg.ShowModal() != wxID_OK) return;
    h->save_filter = dlg.GetFilterIndex() + 1;
    h->save_extension = result_extension(h->save_filter);
    result_file = h->image_path = dlg.GetPath().ToStdString();
    text_of(this, IDC_RYL_RESULT)->ChangeValue(result_file);
  });
  FindWindow(IDC_RYLSAVEDEF_BUTTON)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveDefault(); });
  FindWindow(IDC_RYL_STARTBATCH)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStartBatch(); });
  FindWindow(IDC_RYL_TURNTABLE)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTurntable(); });
}

CRylImageDialog* CRaylunePage::host() const { return ray_trace_window; }

void CRaylunePage::OnInitDialog() {
  filling_ = true;
  CRylImageDialog* h = host();
  modified = 0;
  stereo = h ? h->stereo : 0;
  stereo_angle = h ? h->stereo_angle : 0.0f;
  if (model_buffer && !find_scene_record(model_buffer)) {
    const PaneCamera& c = view_panes().camera[static_cast<std::size_t>(view_panes().active_pane)];
    const float dir[3] = {static_cast<float>(c.eye[0] - c.target[0]), static_cast<float>(c.eye[1] - c.target[1]),
                          static_cast<float>(c.eye[2] - c.target[2])};
    create_scene_record(model_buffer, dir);
    add_scene_light(model_buffer);
  }
  int32_t shadows = h ? h->shadows : 1;
  if (model_buffer) get_scene_shadows(model_buffer, &shadows);
  box_of(this, IDC_RYL_SHADOWS)->SetValue(shadows != 0);
  box_of(this, IDC_RYL_CAMERAVIEW)->SetValue(h ? !h->follow_view_camera : true);
  auto* pixels = dynamic_cast<wxChoice*>(FindWindow(IDC_RYL_MACROPIX));
  const int at = h ? pixels->FindString(int_text(h->macro_pixel)) : wxNOT_FOUND;
  pixels->SetSelection(at == wxNOT_FOUND ? 1 : at);
  dynamic_cast<wxChoice*>(FindWindow(IDC_RYL_DETAIL))->SetSelection(h ? h->detail_level : 1);
  box_of(this, IDC_RYL_AUTOUPDATE)->SetValue(h ? h->auto_update != 0 : false);
  text_of(this, IDC_RYL_REFRAYS)->ChangeValue(int_text(h ? h->reflection_depth : 5));
  text_of(this, IDC_RYL_AALEVEL)->ChangeValue(int_text(h ? h->antialias_level : 4));
  text_of(this, IDC_RYL_AATOLER)->ChangeValue(int_text(h ? h->antialias_threshold : 20));
  if (h) {
    batch_width = h->batch_width;
    batch_height = h->batch_height;
    apply_keep_aspect(*h, h->batch_keep_aspect, false);
  }
  box_of(this, IDC_RYL_KEEPASPECT)->SetValue(h && h->batch_keep_aspect);
  text_of(this, IDC_RYL_FOLDER)->ChangeValue(h ? h->explicit_folder : std::string());
  text_of(this, IDC_RYL_FOLDER)->Disable();
  folder_choice = h && !h->use_model_folder ? 1 : 0;
  box_of(this, IDC_RYL_IMMEDIATE)->SetValue(h && h->start_immediately);
  const bool loaded = h && h->IsLoaded();
  FindWindow(IDC_RYL_STARTBATCH)->Enable(loaded);
  FindWindow(IDC_RYL_TURNTABLE)->Enable(loaded);
  tt_images = 10;
  tt_minutes = 1;
  tt_seconds = 0;
  if (h) {
    if (!loaded) h->image_path.clear();
    if (h->work_folder.empty() && model_buffer) h->MakeWorkFolder();
    std::string base;
    h->save_filter = 1;
    h->save_extension = ".tif";
    if (h->ImageBaseName(base)) result_file = h->image_path = base + ".tif";
  }
  ShowData();
  SetBatchShown();
  RefreshRadio();
  filling_ = false;
}

void CRaylunePage::ShowData() {
  const bool was = filling_;
  filling_ = true;
  text_of(this, IDC_RYL_BATCHWIDTH)->ChangeValue(int_text(batch_width));
  text_of(this, IDC_RYL_BATCHHEIGHT)->ChangeValue(int_text(batch_height));
  text_of(this, IDC_RYL_TT_IMAGES)->ChangeValue(int_text(tt_images));
  text_of(this, IDC_RYL_TT_MINUTES)->ChangeValue(int_text(tt_minutes));
  text_of(this, IDC_RYL_TT_SECONDS)->ChangeValue(int_text(tt_seconds));
  text_of(this, IDC_RYL_TT_ANGLE)->ChangeValue(int_text(tt_angle));
  text_of(this, IDC_RYL_RESULT)->ChangeValue(result_file);
  box_of(this, IDC_RYL_3DIMAGES)->SetValue(stereo != 0);
  char angle[32];
  std::snprintf(angle, sizeof angle, "%g", static_cast<double>(stereo_angle));
  text_of(this, IDC_RYL_STEREO_ANGLE)->ChangeValue(angle);
  filling_ = was;
}

bool CRaylunePage::ReadData() {
  const auto get = [this](int id, int lo, int hi, int& field) {
    int v = 0;
    if (!parse_int(text_of(this, id)->GetValue(), v) || v < lo || v > hi) return false;
    field = v;
    return true;
  };
  bool ok = get(IDC_RYL_BATCHWIDTH, 1, 100000, batch_width);
  ok = get(IDC_RYL_BATCHHEIGHT, 1, 100000, batch_height) && ok;
  ok = get(IDC_RYL_TT_MINUTES, 1, 600, tt_minutes) && ok;
  ok = get(IDC_RYL_TT_IMAGES, 1, 9999, tt_images) && ok;
  ok = get(IDC_RYL_TT_SECONDS, 0, 60, tt_seconds) && ok;
  ok = get(IDC_RYL_TT_ANGLE, 0, 360, tt_angle) && ok;
  stereo = box_of(this, IDC_RYL_3DIMAGES)->GetValue() ? 1 : 0;
  float a = 0;
  if (parse_float(text_of(this, IDC_RYL_STEREO_ANGLE)->GetValue(), a) && a >= 0 && a <= 5) stereo_angle = a;
  else ok = false;
  return ok;
}

void CRaylunePage::SetBatchShown() {
  CRylImageDialog* h = host();
  const bool keep = h && h->batch_keep_aspect && h->image_width > 0 && h->image_height > 0;
  // The side that follows the other takes no typing.
  text_of(this, IDC_RYL_BATCHWIDTH)->Enable(!keep || !height_last_);
  text_of(this, IDC_RYL_BATCHHEIGHT)->Enable(!keep || height_last_);
  if (h) {
    batch_width = h->batch_width;
    batch_height = h->batch_height;
  }
  ShowData();
}

void CRaylunePage::OnBatchSizeChanged(bool height) {
  CRylImageDialog* h = host();
  if (filling_ || !h) return;
  ReadData();
  // Without a preview the edit itself stands in for its size.
  const int keep_w = h->image_width, keep_h = h->image_height;
  const bool borrow = !h->IsLoaded() && (height ? h->image_height : h->image_width) == 0;
  if (borrow) {
    h->image_width = h->batch_width;
    h->image_height = h->batch_height;
  }
  height_last_ = height;
  if (height) h->batch_height = batch_height;
  else h->batch_width = batch_width;
  apply_keep_aspect(*h, h->batch_keep_aspect, height_last_);
  if (borrow) {
    h->image_width = keep_w;
    h->image_height = keep_h;
  }
  SetBatchShown();
}

void CRaylunePage::OnKeepAspect() {
  CRylImageDialog* h = host();
  if (!h) return;
  ReadData();
  h->batch_width = batch_width;
  h->batch_height = batch_height;
  apply_keep_aspect(*h, h->batch_keep_aspect ? 0 : 1, height_last_);
  box_of(this, IDC_RYL_KEEPASPECT)->SetValue(h->batch_keep_aspect != 0);
  SetBatchShown();
}

void CRaylunePage::RefreshRadio() {
  CRylImageDialog* h = host();
  folder_choice = h && !h->use_model_folder ? 1 : 0;
  dynamic_cast<wxRadioButton*>(FindWindow(IDC_RYL_USEMODELDIR))->SetValue(folder_choice == 0);
  dynamic_cast<wxRadioButton*>(FindWindow(IDC_RYL_USEFOLDER))->SetValue(folder_choice == 1);
}

void CRaylunePage::OnUseFolder() {
  CRylImageDialog* h = host();
  if (!h) return;
  const std::string folder = text_of(this, IDC_RYL_FOLDER)->GetValue().ToStdString();
  if (folder_writable(folder)) {
    h->use_model_folder = 0;
    h->work_folder = h->explicit_folder = folder;
    h->work_folder_ok = 1;
  } else {
    MsgBoxOk(GetLangTextOr(kNotWritableText, "The selected folder is not writable").c_str());
  }
  RefreshRadio();
}

void CRaylunePage::OnSaveDefault() {
  CRylImageDialog* h = host();
  if (!h) return;
  settings_set_int(stg::STG_RAYLUNE_LEVEL_OF_DET, h->detail_level);
  settings_set_int(stg::STG_RAYLUNE_AALEVEL, h->antialias_level);
  settings_set_int(stg::STG_RAYLUNE_AATOLER, h->antialias_threshold);
  settings_set_int(stg::STG_RAYLUNE_MACROPIX, h->macro_pixel);
  settings_set_int(stg::STG_RAYLUNE_REFRAYS, h->reflection_depth);
  settings_set_int(stg::STG_RAYLUNE_CAMERAVIEW, h->follow_view_camera);
  settings_set_int(stg::STG_RAYLUNE_SHADOWS, h->shadows);
  settings_set_int(stg::STG_RAYLUNE_AUTOUPDATE, h->auto_update);
  settings_set_int(stg::STG_RAYLUNE_BATCHWIDTH, h->batch_width);
  settings_set_int(stg::STG_RAYLUNE_BATCHHEIGHT, h->batch_height);
  settings_set_int(stg::STG_RAYLUNE_BATCHKEEPASPECT, h->batch_keep_aspect);
  if (h->work_folder_ok) settings_set_string(stg::STG_RAYLUNE_EXPL_MODELDIR, h->explicit_folder);
  settings_set_int(stg::STG_RAYLUNE_USEMODELDIR, h->use_model_folder);
}

void CRaylunePage::OnStartBatch() {
  if (CRylImageDialog* h = host()) ::OnStartBatch(*h);
}

void CRaylunePage::OnTurntable() {
  CRylImageDialog* h = host();
  if (!h) return;
  ReadData();
  StartTurntableBatch(*h, tt_images, tt_angle, tt_minutes * 60 + tt_seconds);
}

void CRaylunePage::OnOK() {
  if (ok_hook) ok_hook();
  if (CRylImageDialog* h = host()) {
    settings_set_int(stg::STG_RAYLUNE_STARTIMMEDIATE, h->start_immediately);
    settings_set_float(stg::STG_RAYLUNE_STEREO_ANGLE, h->stereo_angle);
    settings_set_int(stg::STG_JPG_QUALITY, h->jpeg_quality);
  }
  if (modified && modified_hook) modified_hook();
}

void CRaylunePage::OnCancel() {
  if (cancel_hook) cancel_hook();
  modified = 0;
}
