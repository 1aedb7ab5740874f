#include "drawing2d/drawing_bars.h"

#include <wx/bmpbuttn.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/language.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/text_format.h"
#include "app/window_texts.h"
#include "core/shell.h"
#include "drawing2d/drawing_commands.h"
#include "drawing2d/drawing_editor.h"

namespace {

constexpr std::size_t kTipBytes = 255;
constexpr long kBarStyle = wxCAPTION | wxFRAME_TOOL_WINDOW | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR;

// The bars' places: settings and first-run defaults.
struct BarPlace {
  int32_t setting_x, setting_y;
  int x, y;
};
constexpr BarPlace kViewPlace{stg::STG_TWO_DDRW_VIEWDLG_POS_X, stg::STG_TWO_DDRW_VIEWDLG_POS_Y, 483, 10};
constexpr BarPlace kMeasurePlace{stg::STG_TWO_DDRW_MEASUREDLG_POS_X,
                                 stg::STG_TWO_DDRW_MEASUREDLG_POS_Y, 10, 110};
constexpr BarPlace kInfoPlace{stg::STG_TCE_STATUSDLG_POS_X, stg::STG_TCE_STATUSDLG_POS_Y, 5, 5};

std::vector<BarRect> display_areas() {
  std::vector<BarRect> out;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
    const wxRect a = wxDisplay(i).GetClientArea();
    out.push_back({a.x, a.y, a.width, a.height});
  }
  return out;
}

void place_bar(wxWindow* w, const BarPlace& p) {
  int x = p.x, y = p.y;
  settings_get_int(p.setting_x, x);
  settings_get_int(p.setting_y, y);
  const wxSize s = w->GetSize();
  const BarRect r = bar_on_displays({x, y, s.x, s.y}, display_areas());
  w->Move(r.x, r.y);
}

void keep_bar_place(wxWindow* w, const BarPlace& p) {
  const wxPoint at = w->GetPosition();
  settings_set_int(p.setting_x, at.x);
  settings_set_int(p.setting_y, at.y);
}

// Our picture of a command: a 16 x 15 face with a stripe of the bar's colour
// and the command's key.
wxBitmap button_art(int32_t id, bool measure) {
  wxBitmap bmp(16, 15);
  wxMemoryDC dc(bmp);
  dc.SetBackground(wxBrush(wxColour(240, 240, 232)));
  dc.Clear();
  const wxColour stripe = measure ? wxColour(190, 60, 40) : wxColour(40, 90, 170);
  dc.SetPen(wxPen(stripe));
  dc.SetBrush(wxBrush(stripe));
  dc.DrawRectangle(0, 12, 16, 3);
  int key = 0;
  for (int c = 32; c < 127 && !key; ++c)
    if (drawing_key_command(c) == id) key = c;
  dc.SetFont(wxFont(wxFontInfo(7).Bold()));
  dc.SetTextForeground(wxColour(16, 16, 16));
  const wxString label(static_cast<wxUniChar>(key ? key : '?'));
  const wxSize t = dc.GetTextExtent(label);
  dc.DrawText(label, (16 - t.x) / 2, std::max(0, (12 - t.y) / 2));
  dc.SelectObject(wxNullBitmap);
  return bmp;
}

class DrawingBar : public wxFrame {
 public:
  DrawingBar(const char* caption, const BarPlace& place)
      : wxFrame(nullptr, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, kBarStyle),
        place_(place) {}
  void Keep() { keep_bar_place(this, place_); }

 protected:
  void Place() { place_bar(this, place_); }

 private:
  BarPlace place_;
};

class ButtonBar : public DrawingBar {
 public:
  ButtonBar(const char* caption, const BarPlace& place, const std::vector<int32_t>& ids, int columns,
            bool measure)
      : DrawingBar(caption, place) {
    auto* grid = new wxGridSizer(columns, 0, 0);
    for (const int32_t id : ids) {
      auto* b = new wxBitmapButton(this, id, button_art(id, measure));
      const ButtonTexts t = split_button_text(GetLangString(id, 1));
      b->SetToolTip(wxString::FromUTF8(t.tip));
      b->Bind(wxEVT_BUTTON, [id](wxCommandEvent&) {
        if (drawing_editor_window()) run_drawing_command(id);
      });
      show_status_on_hover(b, t.status);
      grid->Add(b);
    }
    SetSizerAndFit(grid);
    Place();
  }
};

class InformationBar : public DrawingBar {
 public:
  InformationBar() : DrawingBar("2D Drawing information", kInfoPlace) {
    auto* panel = new wxPanel(this);
    const auto field = [&](int id, int x, int y, int w, int h, long style) {
      return new wxTextCtrl(panel, id, wxEmptyString, wxPoint(x * 2, y * 2), wxSize(w * 2, h * 2),
                            wxTE_READONLY | style);
    };
    mode_ = field(32225, 3, 5, 163, 12, wxBORDER_NONE);
    view_ = field(32222, 3, 17, 121, 12, wxBORDER_NONE);
    extents_ = field(32223, 132, 17, 163, 12, wxBORDER_NONE);
    prompt_ = field(32065, 3, 31, 207, 13, 0);
    tool_ = field(32069, 214, 31, 84, 13, wxTE_CENTRE);
    SetClientSize(wxSize(301 * 2, 47 * 2));
    Place();
  }
  void ShowTexts(const DrawingBarTexts& t) {
    const auto set = [](wxTextCtrl* c, const std::string& s) {
      const wxString w = wxString::FromUTF8(s);
      if (c->GetValue() != w) c->ChangeValue(w);
    };
    set(mode_, t.mode);
    set(view_, t.selected_view);
    set(extents_, t.extents);
    set(prompt_, t.prompt);
    set(tool_, t.tool);
  }

 private:
  wxTextCtrl *mode_, *view_, *extents_, *prompt_, *tool_;
};

InformationBar* g_info = nullptr;
ButtonBar* g_measure = nullptr;
ButtonBar* g_view = nullptr;

}  // namespace

ButtonTexts split_button_text(const std::string& text) {
  const std::string t = cut_utf8(text, kTipBytes);
  const std::size_t br = t.find('\n');
  if (br == std::string::npos) return {t, {}};
  return {t.substr(0, br), t.substr(br + 1)};
}

const std::vector<int32_t>& view_bar_buttons() {
  static const std::vector<int32_t> ids = {
      IDC_2DD_OPEN_BTN,    IDC_2DD_SAVE_BTN,      IDC_2DD_PRINT_BTN,    IDC_2DD_MOVEVIEW_HOR_BTN,
      IDC_2DD_MOVEVIEW_VER_BTN, IDC_2DD_SETTINGS_BTN, IDC_2DD_GRIDONOFF_BTN, IDC_2DD_QUIT_BTN,
      IDC_2DD_FITOBJ_BTN,  IDC_2DD_FITALL_BTN,    IDC_2DD_CONTPAN_BTN,  IDC_2DD_DRAWLPAN_BTN,
      IDC_2DD_CONTZOOM_BTN, IDC_2DD_RUBBERBZOOM_BTN, IDC_2DD_ZOOMIN_BTN, IDC_2DD_ZOOMOUT_BTN};
  return ids;
}

const std::vector<int32_t>& measure_bar_buttons() {
  static const std::vector<int32_t> ids = {
      IDC_2DD_BBOX_EXTENTS, IDC_2DD_SECTION,     IDC_2DD_HOR_DIST,     IDC_2DD_VERT_DIST,
      IDC_2DD_MARK_HOLE,    IDC_2DD_POINT_DIST,  IDC_2DD_HOLE_RADIUS,  IDC_2DD_LINE_ANGLE,
      IDC_2DD_ROUND_RADIUS, IDC_2DD_BALLOON,     IDC_2DD_HEADER_INFO,  IDC_2DD_ANNOTATION,
      IDC_2DD_INSERT_VIEW,  IDC_2DD_EDIT_MEASURE, IDC_2DD_DELETE_VIEW, IDC_2DD_DELETE};
  return ids;
}

BarRect bar_on_displays(const BarRect& r, const std::vector<BarRect>& displays) {
  if (displays.empty()) return r;
  const auto shared = [&](const BarRect& d) {
    const long w = std::min(r.x + r.width, d.x + d.width) - std::max(r.x, d.x);
    const long h = std::min(r.y + r.height, d.y + d.height) - std::max(r.y, d.y);
    return w > 0 && h > 0 ? w * h : 0L;
  };
  const BarRect* on = &displays.front();
  for (const BarRect& d : displays)
    if (shared(d) > shared(*on)) on = &d;
  BarRect out = r;
  out.x = std::clamp(r.x, on->x, std::max(on->x, on->x + on->width - r.width));
  out.y = std::clamp(r.y, on->y, std::max(on->y, on->y + on->height - r.height));
  return out;
}

void open_drawing_bars() {
  if (!g_info) g_info = new InformationBar;
  if (!g_measure) g_measure = new ButtonBar("Measure", kMeasurePlace, measure_bar_buttons(), 2, true);
  if (!g_view) g_view = new ButtonBar("View", kViewPlace, view_bar_buttons(), 8, false);
  for (wxFrame* f : {static_cast<wxFrame*>(g_info), static_cast<wxFrame*>(g_measure),
                     static_cast<wxFrame*>(g_view)})
    f->Show();
  refresh_information_bar();
}

namespace {
template <class Bar>
void close_bar(Bar*& bar) {
  if (!bar) return;
  bar->Keep();
  bar->Destroy();
  bar = nullptr;
}
}  // namespace

void close_drawing_bars() {
  close_bar(g_info);
  close_bar(g_measure);
  close_bar(g_view);
  ::SetStatusText("");
}

void refresh_information_bar() {
  if (g_info) g_info->ShowTexts(drawing_bar_texts());
}

void disable_model_buttons() {
  if (!g_measure) return;
  for (const int32_t id : {IDC_2DD_SECTION, IDC_2DD_INSERT_VIEW})
    if (wxWindow* b = g_measure->FindWindow(id)) b->Disable();
}

bool drawing_bar_button_enabled(int32_t id) {
  for (wxWindow* bar : {static_cast<wxWindow*>(g_measure), static_cast<wxWindow*>(g_view)})
    if (bar)
      if (wxWindow* b = bar->FindWindow(id)) return b->IsEnabled();
  return false;
}
