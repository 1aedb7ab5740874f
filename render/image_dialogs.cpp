#include "render/image_dialogs.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/valnum.h>

#include <algorithm>
#include <filesystem>

#include "app/file_dialog.h"
#include "app/missing_image.h"
#include "core/shell.h"
#include "texture/image_files.h"
#include "texture/image_rows.h"
#include "texture/texture_files.h"
#include "texture/texture_images.h"

namespace fs = std::filesystem;

ImageFit fit_image_in_square(int image_width, int image_height, int client_width, int client_height) {
  ImageFit f;
  if (image_width < 1 || image_height < 1 || client_width < 1 || client_height < 1) return f;
  const int side = std::min(client_width, client_height);
  const int sx = (client_width - side) / 2, sy = (client_height - side) / 2;
  if (image_width >= image_height) {
    f.width = side;
    f.height = static_cast<int>(static_cast<double>(side) * image_height / image_width + 0.5);
  } else {
    f.height = side;
    f.width = static_cast<int>(static_cast<double>(side) * image_width / image_height + 0.5);
  }
  f.x = sx + (side - f.width) / 2;
  f.y = sy + (side - f.height) / 2;
  return f;
}

std::string image_facts_text(int32_t code, int width, int height) {
  return std::string("Type: ") + texture_format_name(code) + "\nWidth: " + std::to_string(width) +
         " pixels\nHeight: " + std::to_string(height) + " pixels";
}

// The preview panel beside the file list; it follows the dialog's selection.
class CImageOpen_Dialog::Panel : public wxPanel {
 public:
  explicit Panel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    // "Preview" over the facts, the picture beside them.
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    preview_ = new wxCheckBox(this, IDC_IMAGEOPEN_PREVIEW, GetLangTextOr(IDC_IMAGEOPEN_PREVIEW, "Preview"));
    preview_->SetValue(true);
    left->Add(preview_, 0, wxALL, 4);
    facts_ = new wxTextCtrl(this, 32462, wxString(), wxDefaultPosition, wxSize(200, 64),
                            wxTE_MULTILINE | wxTE_READONLY);
    left->Add(facts_, 0, wxALL, 4);
    sizer->Add(left, 0);
    picture_ = new wxWindow(this, 32461, wxDefaultPosition, wxSize(128, 128));
    picture_->SetMinSize(wxSize(128, 128));
    picture_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    sizer->Add(picture_, 0, wxALL, 4);
    SetSizerAndFit(sizer);
    picture_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { paint(); });
    preview_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
      if (dialog()) dialog()->set_preview(e.IsChecked());
      picture_->Refresh();
    });
    // The toolkit tells no panel about the selection: it is watched.
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { follow(); });
    timer_.Start(150);
  }
  ~Panel() override {
    timer_.Stop();
    if (CImageOpen_Dialog* d = dialog()) d->detach(this);
  }
  void show_facts(const std::string& text) { facts_->ChangeValue(wxString::FromUTF8(text)); }
  void redraw() { picture_->Refresh(); }
  void follow() {
    CImageOpen_Dialog* d = dialog();
    if (!d) return;
    d->attach(this);
    const std::string name = d->GetCurrentlySelectedFilename().utf8_string();
    if (name == last_) return;
    last_ = name;
    d->OnFileNameChange(name);
  }

 private:
  CImageOpen_Dialog* dialog() const { return dynamic_cast<CImageOpen_Dialog*>(wxGetTopLevelParent(GetParent())); }
  void paint() {
    wxPaintDC dc(picture_);
    const wxSize c = picture_->GetClientSize();
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    CImageOpen_Dialog* d = dialog();
    if (!d || !d->preview_on() || d->pixels().empty()) return;
    wxBusyCursor wait;
    const int w = d->image_width(), h = d->image_height();
    const PixelRows from{d->bytes_per_pixel(), 0, false, false, 1};
    std::vector<uint8_t> rgb = convert_pixel_rows(d->pixels().data(), from, kRgbRows, w, h);
    if (rgb.empty()) return;
    wxImage image(w, h, false);
    std::copy(rgb.begin(), rgb.end(), image.GetData());
    const ImageFit f = fit_image_in_square(w, h, c.x, c.y);
    if (f.width < 1 || f.height < 1) return;
    dc.DrawBitmap(wxBitmap(image.Scale(f.width, f.height, wxIMAGE_QUALITY_HIGH)), f.x, f.y);
  }
  wxCheckBox* preview_ = nullptr;
  wxTextCtrl* facts_ = nullptr;
  wxWindow* picture_ = nullptr;
  wxTimer timer_;
  std::string last_;
};

namespace {

wxWindow* make_preview_panel(wxWindow* parent) { return new CImageOpen_Dialog::Panel(parent); }

}  // namespace

CImageOpen_Dialog::CImageOpen_Dialog(bool open, const std::string& default_extension,
                                     const std::string& initial_name, long flags, const std::string& filter,
                                     wxWindow* parent)
    : wxFileDialog(parent, open ? "Open" : "Save As", wxString(), wxString::FromUTF8(initial_name),
                   toolkit_filter(filter), flags | (open ? wxFD_OPEN : wxFD_SAVE)) {
  // The toolkit's dialog takes its extension from the chosen type.
  (void)default_extension;
  SetExtraControlCreator(make_preview_panel);
}

CImageOpen_Dialog::~CImageOpen_Dialog() = default;

std::string CImageOpen_Dialog::chosen_path() const { return GetPath().utf8_string(); }

void CImageOpen_Dialog::set_preview(bool on) {
  preview_ = on;
  if (panel_) panel_->redraw();
}

void CImageOpen_Dialog::OnFileNameChange(const std::string& path) {
  pixels_.clear();
  width_ = height_ = bpp_ = 0;
  facts_.clear();
  std::error_code ec;
  if (!path.empty() && fs::is_regular_file(path, ec)) {
    wxBusyCursor wait;
    const fs::path p(path);
    const fs::path folder = p.parent_path();
    ImagePixels px;
    const int32_t code = load_texture_image_file(&folder, p.filename().string(), &px);
    if (code != 0 && !px.pixels.empty()) {
      pixels_ = std::move(px.pixels);
      width_ = px.width;
      height_ = px.height;
      bpp_ = px.channels;
      facts_ = image_facts_text(code, width_, height_);
    }
  }
  if (panel_) {
    panel_->show_facts(facts_);
    panel_->redraw();
  }
}

const char* open_image_file(bool open) {
  static std::string chosen;
  CImageOpen_Dialog dlg(open, "*.tif", std::string(), open ? wxFD_FILE_MUST_EXIST : wxFD_OVERWRITE_PROMPT,
                        MakeImageFileFilter(true), wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  if (dlg.DoModal() != wxID_OK) return nullptr;
  chosen = dlg.chosen_path();
  return chosen.c_str();
}

C3DImageDlg::C3DImageDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, GetLangTextOr(IDD_JPG_QUALITY, "JPG quality")) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, "Quality (0-100)"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  wxIntegerValidator<int> v(&quality);
  v.SetRange(0, 100);
  field_ = new wxTextCtrl(this, 32149, wxString(), wxDefaultPosition, wxSize(80, -1), 0, v);
  field_->SetMaxLength(3);
  row->Add(field_, 0);
  sizer->Add(row, 0, wxALL, 10);
  sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
  SetSizerAndFit(sizer);
}

int C3DImageDlg::DoModal() { return ShowModal(); }

namespace {

bool quality_of(wxString text, int* out) {
  long v = -1;
  if (!text.Trim().Trim(false).ToLong(&v) || v < 0 || v > 100) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

bool C3DImageDlg::Validate() {
  int q = 0;
  if (quality_of(field_->GetValue(), &q)) return wxDialog::Validate();
  if (IsShown()) MsgBoxOk("Please enter an integer between 0 and 100.");
  field_->SetFocus();
  return false;
}

bool C3DImageDlg::TransferDataFromWindow() {
  int q = 0;
  if (!quality_of(field_->GetValue(), &q)) return false;
  quality = q;
  return true;
}

namespace {

std::string browse_for_image(wxWindow* parent, const std::string& start_name) {
  CImageOpen_Dialog dlg(true, "*.tif", start_name, wxFD_FILE_MUST_EXIST, MakeImageFileFilter(true), parent);
  return dlg.DoModal() == wxID_OK ? dlg.chosen_path() : std::string();
}

}  // namespace

void install_image_dialogs() { set_image_open_hook(browse_for_image); }
