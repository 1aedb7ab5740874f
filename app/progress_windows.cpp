#include "app/progress_windows.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <chrono>
#include <string>

#include "app/input_lock.h"
#include "app/shell_app.h"
#include "core/shell.h"

int progress_continue = 1;
int& progress_stopped = progress_stop_flag;
int progress_paused = 0;
int progress_hidden = 0;

namespace {

constexpr int IDS_UNDO_DATA = 41618;
constexpr int IDS_DATA_PREPARE = 41621;

// Yields at most this often; polls in between answer at once.
constexpr std::chrono::milliseconds kYieldInterval{50};

wxString from_utf8(const char* text) { return wxString::FromUTF8(text ? text : ""); }

wxString percent_text(int percent) { return wxString::Format("%d %%", percent); }

// The bar takes no value outside its range 0 to 100; the text shows any.
int bar_value(int percent) { return percent < 0 ? 0 : percent > 100 ? 100 : percent; }

// The edition's product name, the windows' first caption.
wxString product_caption() {
  if (CShellApp* app = shell_app(); app && !app->product_name().empty())
    return wxString::FromUTF8(app->product_name());
  if (!GetProductTitle().empty()) return wxString::FromUTF8(GetProductTitle());
  return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
}

// Handles pending events of the categories while nothing else yields.
void yield_for(long categories) {
  if (!wxTheApp) return;
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
    loop->YieldFor(categories);
    return;
  }
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  loop.YieldFor(categories);
}

// Whether the last yield through this gate lies far enough back.
class YieldGate {
 public:
  bool open() {
    const auto now = std::chrono::steady_clock::now();
    if (yielded_ && now - last_ < kYieldInterval) return false;
    yielded_ = true;
    last_ = now;
    return true;
  }
  void reset() { yielded_ = false; }

 private:
  bool yielded_ = false;
  std::chrono::steady_clock::time_point last_;
};

YieldGate g_poll_gate;
YieldGate g_pump_gate;

// A dialog that only hides when asked to close.
class HidingDialog : public wxDialog {
 public:
  bool Show(bool show = true) override {
    want_shown_ = show;
    return wxDialog::Show(show);
  }

 protected:
  bool Make(int id, const wxSize& dialog_units, long style) {
    if (!wxDialog::Create(nullptr, id, product_caption(), wxDefaultPosition, wxDefaultSize, style))
      return false;
    SetClientSize(ConvertDialogToPixels(dialog_units));
    // The toolkit takes a map notice that arrives after a quick hide for a
    // show, and would then refuse the next show: hide again.
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
      if (e.IsShown() && !want_shown_) wxDialog::Show(false);
      e.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
      if (e.CanVeto()) {
        e.Veto();
        Hide();
        return;
      }
      Destroy();
    });
    return true;
  }

  wxPoint At(int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); }
  wxSize Size(int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); }

 private:
  bool want_shown_ = false;
};

// The main window: message line, bar, percentage, Pause, Resume and Stop.
class CProgressDlg : public HidingDialog {
 public:
  ~CProgressDlg() override;
  bool Build() {
    if (!Make(IDD_PROGRESS_DLG, wxSize(214, 55), wxCAPTION)) return false;
    label_ = new wxStaticText(this, IDC_PROGRESS_LABEL, wxString(), At(7, 7), Size(159, 9),
                              wxST_NO_AUTORESIZE);
    bar_ = new wxGauge(this, IDC_PROGRESS_BAR, 100, At(7, 19), Size(176, 11));
    value_ = new wxStaticText(this, IDC_PROGRESS_VALUE, percent_text(0), At(185, 20), Size(22, 9),
                              wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    pause_ = new wxButton(this, ID_PROGRESS_PAUSE, "Pause", At(7, 36), Size(52, 12));
    resume_ = new wxButton(this, IDC_PROGRESS_RESUME, "Resume", At(69, 36), Size(52, 12));
    stop_ = new wxButton(this, IDC_PROGRESS_STOP, "Stop", At(131, 36), Size(52, 12));
    pause_->SetDefault();
    // Esc presses Stop.
    SetEscapeId(IDC_PROGRESS_STOP);
    Bind(wxEVT_BUTTON, &CProgressDlg::OnPause, this, ID_PROGRESS_PAUSE);
    Bind(wxEVT_BUTTON, &CProgressDlg::OnResume, this, IDC_PROGRESS_RESUME);
    Bind(wxEVT_BUTTON, &CProgressDlg::OnStop, this, IDC_PROGRESS_STOP);
    return true;
  }

  void SetButtons(bool pause, bool resume, bool stop) {
    pause_->Enable(pause);
    resume_->Enable(resume);
    stop_->Enable(stop);
  }
  void SetMessage(const wxString& text) { label_->SetLabel(text); }
  void ShowPercent(int percent) {
    bar_->SetValue(bar_value(percent));
    value_->SetLabel(percent_text(percent));
  }

  int last_shown = -1;
  int last_stepped = 0;

 private:
  void OnPause(wxCommandEvent&) {
    SetButtons(false, true, true);
    progress_paused = 1;
    // The operation stays inside its poll until Resume or Stop ends this
    // loop; every window keeps repainting meanwhile.
    wxWeakRef<CProgressDlg> alive(this);
    wxGUIEventLoop loop;
    pause_loop_ = &loop;
    loop.Run();
    if (alive) pause_loop_ = nullptr;
  }

  void OnResume(wxCommandEvent&) {
    SetButtons(true, false, true);
    EndPause();
  }

  void OnStop(wxCommandEvent&) {
    SetButtons(false, false, true);
    EndPause();
    progress_stopped = 1;
    progress_continue = 0;
  }

  void EndPause() {
    progress_paused = 0;
    if (pause_loop_) pause_loop_->ScheduleExit();
  }

  wxStaticText* label_ = nullptr;
  wxGauge* bar_ = nullptr;
  wxStaticText* value_ = nullptr;
  wxButton* pause_ = nullptr;
  wxButton* resume_ = nullptr;
  wxButton* stop_ = nullptr;
  wxGUIEventLoop* pause_loop_ = nullptr;
};

// The plain window: message line, bar and percentage.
class CNSProgressDlg : public HidingDialog {
 public:
  ~CNSProgressDlg() override;
  bool Build() {
    if (!Make(IDD_NS_PROGRESS_DLG, wxSize(190, 47), wxCAPTION)) return false;
    // The toolkit takes no window id above 32766: these controls go by
    // their names.
    label_ = new wxStaticText(this, wxID_ANY, wxString(), At(7, 7), Size(159, 9),
                              wxST_NO_AUTORESIZE, "IDC_NS_PROGRESS_LABEL");
    bar_ = new wxGauge(this, wxID_ANY, 100, At(7, 19), Size(176, 8), wxGA_HORIZONTAL,
                       wxDefaultValidator, "IDC_NS_PROGRESS_BAR");
    value_ = new wxStaticText(this, wxID_ANY, percent_text(0), At(79, 31), Size(22, 9),
                              wxALIGN_RIGHT | wxST_NO_AUTORESIZE, "IDC_NS_PROGRESS_VALUE");
    return true;
  }

  void SetMessage(const wxString& text) { label_->SetLabel(text); }
  void ShowPercent(int percent) {
    bar_->SetValue(bar_value(percent));
    value_->SetLabel(percent_text(percent));
  }

  int last_shown = -1;

 private:
  wxStaticText* label_ = nullptr;
  wxGauge* bar_ = nullptr;
  wxStaticText* value_ = nullptr;
};

CProgressDlg* g_progress = nullptr;
CNSProgressDlg* g_ns_progress = nullptr;

// The program-wide pointers go with their windows.
CProgressDlg::~CProgressDlg() {
  if (g_progress == this) g_progress = nullptr;
  // Gone while paused: the Pause loop ends.
  EndPause();
}

CNSProgressDlg::~CNSProgressDlg() {
  if (g_ns_progress == this) g_ns_progress = nullptr;
}

}  // namespace

// ---- The main window ---------------------------------------------------------

int progress_open(const char* title) {
  if (!g_progress) {
    auto* dlg = new CProgressDlg;
    if (!dlg->Build()) {
      delete dlg;
      return 1;
    }
    g_progress = dlg;
  }
  if (title) g_progress->SetTitle(from_utf8(title));
  g_progress->SetButtons(true, false, true);
  progress_continue = 1;
  progress_stopped = 0;
  return 1;
}

int progress_destroy() {
  if (!g_progress) return 0;
  CProgressDlg* dlg = g_progress;
  g_progress = nullptr;
  return dlg->Destroy() ? 1 : 0;
}

int progress_reset() {
  if (!g_progress) return 0;
  g_progress->ShowPercent(0);
  g_progress->last_shown = 0;
  g_progress->last_stepped = 0;
  g_progress->SetButtons(true, false, true);
  progress_continue = 1;
  progress_stopped = 0;
  return 1;
}

int progress_set_buttons(int pause, int resume, int stop) {
  if (!g_progress) return 0;
  g_progress->SetButtons(pause != 0, resume != 0, stop != 0);
  return 1;
}

void progress_set_title(const char* text) {
  if (g_progress) g_progress->SetTitle(from_utf8(text));
}

void progress_set_message(int, const char* text) {
  if (g_progress) g_progress->SetMessage(from_utf8(text));
}

int progress_show() {
  if (!g_progress) return 0;
  EnableUserInputAndView(0);
  progress_continue = 1;
  progress_stopped = 0;
  g_progress->Show();
  g_progress->Raise();
  g_poll_gate.reset();
  progress_hidden = 0;
  return 1;
}

int progress_close_and_enable() {
  if (!g_progress) return 0;
  g_progress->Hide();
  EnableUserInputAndView(1);
  progress_continue = 1;
  progress_hidden = 1;
  return 1;
}

void progress_window_set_percent(int percent) {
  if (!g_progress || percent == g_progress->last_shown) return;
  g_progress->ShowPercent(percent);
  g_progress->last_shown = percent;
}

int progress_window_poll() {
  if (g_poll_gate.open()) yield_for(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
  return progress_continue;
}

int progress_step(int percent) {
  if (!g_progress) return progress_continue;
  if (percent != g_progress->last_stepped) progress_window_set_percent(percent);
  g_progress->last_stepped = percent;
  return progress_window_poll();
}

int progress_set_hidden(int flag) {
  progress_hidden = flag;
  return 1;
}

int progress_hidden_state() { return progress_hidden ? 2 : 1; }

// ---- The plain window --------------------------------------------------------

int ns_progress_open(const char* title) {
  if (!g_ns_progress) {
    auto* dlg = new CNSProgressDlg;
    if (!dlg->Build()) {
      delete dlg;
      return 1;
    }
    g_ns_progress = dlg;
  }
  if (title) g_ns_progress->SetTitle(from_utf8(title));
  return 1;
}

void ns_progress_destroy() {
  if (!g_ns_progress) return;
  CNSProgressDlg* dlg = g_ns_progress;
  g_ns_progress = nullptr;
  dlg->Destroy();
}

int ns_progress_reset() {
  if (!g_ns_progress) return 0;
  g_ns_progress->ShowPercent(0);
  g_ns_progress->last_shown = 0;
  return 1;
}

void ns_progress_set_percent(int percent) {
  if (!g_ns_progress || percent == g_ns_progress->last_shown) return;
  g_ns_progress->ShowPercent(percent);
  g_ns_progress->last_shown = percent;
}

void ns_progress_set_message(const char* text) {
  if (g_ns_progress) g_ns_progress->SetMessage(from_utf8(text));
}

void ns_progress_set_title(const char* text) {
  if (g_ns_progress) g_ns_progress->SetTitle(from_utf8(text));
}

void ns_progress_show(int) {
  if (!g_ns_progress) return;
  g_ns_progress->Show();
  g_ns_progress->Raise();
  g_pump_gate.reset();
}

void ns_progress_hide() {
  if (g_ns_progress) g_ns_progress->Hide();
}

int ns_progress_pump() {
  if (g_pump_gate.open()) yield_for(wxEVT_CATEGORY_UI);
  return 0;
}

// ---- Program wiring ------------------------------------------------------------

namespace {

// Which window the core's file progress calls reach: the plain one from the
// undo data or data prepare title until the window is hidden again.
bool g_file_progress_plain = false;

bool plain_title(const char* text) {
  if (!text || !*text) return false;
  for (const int id : {IDS_UNDO_DATA, IDS_DATA_PREPARE}) {
    const std::string title = GetLangText(id);
    if (!title.empty() && title == text) return true;
  }
  return false;
}

int file_reset() { return g_file_progress_plain ? ns_progress_reset() : progress_reset(); }

void file_set_percent(int percent) {
  if (!g_file_progress_plain) {
    progress_window_set_percent(percent);
    return;
  }
  ns_progress_set_percent(percent);
  ns_progress_pump();
}

void file_set_label(const char* text) {
  if (g_file_progress_plain)
    ns_progress_set_message(text);
  else
    progress_set_message(1, text);
}

void file_set_title(const char* text) {
  g_file_progress_plain = plain_title(text);
  if (g_file_progress_plain)
    ns_progress_set_title(text);
  else
    progress_set_title(text);
}

void file_show() {
  if (!g_file_progress_plain) {
    progress_show();
    return;
  }
  ns_progress_show(0);
  ns_progress_pump();
}

void file_hide() {
  if (!g_file_progress_plain) {
    progress_close_and_enable();
    return;
  }
  ns_progress_hide();
  ns_progress_pump();
  g_file_progress_plain = false;
}

}  // namespace

void install_progress_services() {
  ShellServices& s = shell_services();
  s.progress_poll = progress_window_poll;
  s.progress_set_percent = progress_window_set_percent;
  s.file_progress_reset = file_reset;
  s.file_progress_set_percent = file_set_percent;
  s.file_progress_set_label = file_set_label;
  s.file_progress_set_title = file_set_title;
  s.file_progress_show = file_show;
  s.file_progress_hide = file_hide;
  s.pump_window_messages = [] { ns_progress_pump(); };
}

void create_progress_windows() {
  progress_open(nullptr);
  ns_progress_open(nullptr);
  install_progress_services();
}

void destroy_progress_windows() {
  const ShellServices headless = shell_services_headless();
  ShellServices& s = shell_services();
  s.progress_poll = headless.progress_poll;
  s.progress_set_percent = headless.progress_set_percent;
  s.file_progress_reset = headless.file_progress_reset;
  s.file_progress_set_percent = headless.file_progress_set_percent;
  s.file_progress_set_label = headless.file_progress_set_label;
  s.file_progress_set_title = headless.file_progress_set_title;
  s.file_progress_show = headless.file_progress_show;
  s.file_progress_hide = headless.file_progress_hide;
  s.pump_window_messages = headless.pump_window_messages;
  g_file_progress_plain = false;
  progress_destroy();
  ns_progress_destroy();
}
