#include "app/html_editor.h"

#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/fontdlg.h>
#include <wx/fontenum.h>
#include <wx/sizer.h>
#include <wx/tglbtn.h>
#include <wx/webview.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

#include "app/html_editor_page.h"
#include "app/html_table_dialog.h"
#include "app/input_lock.h"
#include "app/owner_draw_button.h"
#include "app/tools_window.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "platform/process.h"
#include "platform/whole_file.h"
#include "texture/image_files.h"
#include "texture/texture_cache.h"

namespace {

enum : int {
  kEditControl = 32514,
  kBold = 32515,
  kItalic = 32516,
  kUnderline = 32517,
  kLoadFile = 32518,
  kAlignLeft = 32519,
  kAlignCenter = 32520,
  kAlignRight = 32521,
  kInsertImage = 32522,
  kFontNames = 32530,
  kFontSizes = 32532,
  kSaveFile = 32534,
  kInsertBackground = 32536,
  kTransparent = 32537,
  kIndent = 32538,
  kOutdent = 32539,
  kOk = 32540,
  kCancel = 32541,
  kTextColour = 32542,
  kTextBackground = 32543,
  kPageBackground = 32544,
  kTextSwatch = 32545,
  kTextBackgroundSwatch = 32546,
  kPageSwatch = 32547,
  kRedo = 32548,
  kUndo = 32549,
  kFont = 32550,
  kTable = 32664,
};

constexpr const char* kBlankPage = "<html><head><meta charset=\"utf-8\"></head><body></body></html>";
constexpr const char* kHtmlFilter = "HTML files (*htm, *.html)|*.htm;*.html|All files (*.*)|*.*";
constexpr const char* kSizeNames[7] = {"Smallest", "Smaller", "Small", "Medium", "Large", "Larger", "Largest"};
constexpr const char* kTrackedCommands[3] = {"bold", "italic", "underline"};

CHtmlEditor* g_editor = nullptr;

// Gives the page the focus and, without a selection, a caret at its end, so
// that a command has a place to act on.
constexpr const char* kCaret =
    "var b=document.body;if(b){b.focus();var s=window.getSelection();if(!s.rangeCount){"
    "var r=document.createRange();r.selectNodeContents(b);r.collapse(false);s.addRange(r);}}";

std::string colour_text(const float rgb[3]) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour_component_byte(rgb[0]), colour_component_byte(rgb[1]),
                colour_component_byte(rgb[2]));
  return text;
}

// "rgb(r, g, b)", "rgba(...)" or "#rrggbb" as components 0-1; false for
// anything else.
bool parse_colour(const std::string& text, float rgb[3]) {
  int v[3] = {0, 0, 0};
  if (std::sscanf(text.c_str(), "rgb(%d, %d, %d)", &v[0], &v[1], &v[2]) == 3 ||
      std::sscanf(text.c_str(), "rgba(%d, %d, %d", &v[0], &v[1], &v[2]) == 3 ||
      (text.size() == 7 && std::sscanf(text.c_str(), "#%2x%2x%2x", &v[0], &v[1], &v[2]) == 3)) {
    for (int i = 0; i < 3; ++i) rgb[i] = colour_byte_component(std::clamp(v[i], 0, 255));
    return true;
  }
  return false;
}

std::string html_folder() { return (program_folder() / "html").string() + "/"; }

void swatch_changed(COwnerDrawButton* button, float* rgb, int) {
  if (g_editor) g_editor->ColourChanged(button, rgb);
}

// WebKit's snapshot of the visible page, waited for on the toolkit's loop.
struct Snapshot {
  bool done = false;
  cairo_surface_t* surface = nullptr;
};

void snapshot_ready(GObject* source, GAsyncResult* result, gpointer data) {
  auto* s = static_cast<Snapshot*>(data);
  GError* error = nullptr;
  s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) g_error_free(error);
  s->done = true;
}

cairo_surface_t* take_snapshot(WebKitWebView* view) {
  Snapshot s;
  GCancellable* cancel = g_cancellable_new();
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancel,
                               snapshot_ready, &s);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!s.done) {
    if (std::chrono::steady_clock::now() > end) g_cancellable_cancel(cancel);
    g_main_context_iteration(nullptr, TRUE);
  }
  g_object_unref(cancel);
  return s.surface;
}

}  // namespace

std::string js_string_literal(const std::string& text) {
  std::string out = "'";
  for (unsigned char c : text) {
    if (c == '\\' || c == '\'' || c == '"' || c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "'";
}

CHtmlEditor* open_html_editor() { return g_editor; }

CHtmlEditor::CHtmlEditor(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "HTML Editor", wxDefaultPosition, wxSize(760, 480),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      refresh_(this) {
  g_editor = this;
  EnableUserInput(0);
  SetOperationError("Sorry, HTML edit operation unfinished");
  EnableOperationModeBar(1);
  EnableModelTreeBar(1);
  if (CToolsWindowDlg* tools = tools_window()) tools->Disable();

  auto* top = new wxBoxSizer(wxVERTICAL);
  SetSizer(top);
  BuildToolbar();

  web_ = wxWebView::New(this, kEditControl, wxWebViewDefaultURLStr, wxDefaultPosition, wxDefaultSize,
                        wxWebViewBackendDefault, 0, "HEd");
  if (web_) {
    // The page's own scripts never run; the editor's commands still do.
    if (auto* view = static_cast<WebKitWebView*>(web_->GetNativeBackend())) {
      WebKitSettings* settings = webkit_web_view_get_settings(view);
      webkit_settings_set_enable_javascript_markup(settings, FALSE);
      webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    }
    web_->EnableContextMenu(false);
    web_->Bind(wxEVT_WEBVIEW_LOADED, &CHtmlEditor::OnLoaded, this);
    top->Add(web_, 1, wxEXPAND | wxALL, 4);
    SetPageHtml(kBlankPage);
  }
  Bind(wxEVT_TIMER, &CHtmlEditor::OnRefreshTimer, this);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE)
      OnCancel();
    else
      e.Skip();
  });
  for (int i = 0; i < 3; ++i) ColourChanged(swatches_[i], i == 0 ? text_colour : i == 1 ? text_background : page_background);
  refresh_.Start(250);
}

CHtmlEditor::~CHtmlEditor() {
  refresh_.Stop();
  if (g_editor == this) g_editor = nullptr;
  if (CToolsWindowDlg* tools = tools_window()) tools->Enable();
  EnableUserInput(1);
}

bool CHtmlEditor::Destroy() {
  refresh_.Stop();
  return wxDialog::Destroy();
}

void CHtmlEditor::BuildToolbar() {
  wxSizer* top = GetSizer();
  auto* bar = new wxWrapSizer(wxHORIZONTAL);
  auto add = [&](wxWindow* w, const char* tip) {
    w->SetToolTip(tip);
    bar->Add(w, 0, wxALL | wxALIGN_CENTER_VERTICAL, 1);
  };
  auto button = [&](int id, const char* label, const char* tip, std::function<void()> act) {
    auto* b = new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    b->Bind(wxEVT_BUTTON, [act](wxCommandEvent&) { act(); });
    add(b, tip);
  };
  auto command = [&](int id, const char* label, const char* tip, const char* name) {
    button(id, label, tip, [this, name] { Command(name); });
  };
  button(kOk, "OK", "Save and exit", [this] { OnOk(); });
  button(kCancel, "Cancel", "Cancel without saving", [this] { OnCancel(); });
  const int tracked_ids[3] = {kBold, kItalic, kUnderline};
  const char* tracked_labels[3] = {"B", "I", "U"};
  const char* tracked_tips[3] = {"Bold", "Italic", "Underline"};
  for (int i = 0; i < 3; ++i) {
    tracked_[i] = new wxToggleButton(this, tracked_ids[i], tracked_labels[i], wxDefaultPosition, wxDefaultSize,
                                     wxBU_EXACTFIT);
    const char* name = kTrackedCommands[i];
    tracked_[i]->Bind(wxEVT_TOGGLEBUTTON, [this, name](wxCommandEvent&) { Command(name); });
    add(tracked_[i], tracked_tips[i]);
  }
  command(kAlignLeft, "Left", "Align left", "justifyLeft");
  command(kAlignCenter, "Center", "Align center", "justifyCenter");
  command(kAlignRight, "Right", "Align right", "justifyRight");
  command(kIndent, "Indent", "Indent", "indent");
  command(kOutdent, "Outdent", "Outdent", "outdent");
  command(kUndo, "Undo", "Undo", "undo");
  command(kRedo, "Redo", "Redo", "redo");
  button(kLoadFile, "Load", "Load HTML template", [this] { OnLoad(); });
  button(kSaveFile, "Save", "Save as HTML template", [this] { OnSave(); });
  button(kInsertImage, "Image", "Insert image", [this] { OnInsertImage(false); });
  button(kInsertBackground, "Background image", "Add background image", [this] { OnInsertImage(true); });
  button(kTable, "Insert table", "Insert table", [this] { OnInsertTable(); });
  button(kFont, "Font", "Advanced font properties", [this] { OnFontDialog(); });

  const int swatch_ids[3] = {kTextSwatch, kTextBackgroundSwatch, kPageSwatch};
  const int pick_ids[3] = {kTextColour, kTextBackground, kPageBackground};
  const char* pick_labels[3] = {"RgbT", "RgbB", "Background"};
  const char* pick_tips[3] = {"Set font color", "Set text background color", "Set window background color"};
  const char* swatch_tips[3] = {"Font color. Left: from palette. Right: eye dropper",
                                "Text background color. Left: from palette. Right: eye dropper",
                                "Window background color. Left: from palette. Right: eye dropper"};
  float* colours[3] = {text_colour, text_background, page_background};
  for (int i = 0; i < 3; ++i) {
    swatches_[i] = new COwnerDrawButton(this, swatch_ids[i]);
    swatches_[i]->SetChangeCallback(swatch_changed);
    swatches_[i]->SetColor(colours[i]);
    COwnerDrawButton* swatch = swatches_[i];
    float* rgb = colours[i];
    button(pick_ids[i], pick_labels[i], pick_tips[i], [swatch, rgb] { swatch->PickColor(rgb); });
    add(swatch, swatch_tips[i]);
  }
  top->Add(bar, 0, wxEXPAND | wxALL, 2);

  auto* fonts = new wxBoxSizer(wxHORIZONTAL);
  wxArrayString faces = wxFontEnumerator::GetFacenames();
  faces.Sort();
  wxArrayString unique;
  for (const wxString& f : faces)
    if (unique.empty() || unique.back() != f) unique.push_back(f);
  font_names_ = new wxComboBox(this, kFontNames, wxEmptyString, wxDefaultPosition, wxSize(240, -1), unique,
                               wxCB_SORT);
  font_names_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnFontName(); });
  wxArrayString sizes;
  for (const char* n : kSizeNames) sizes.push_back(n);
  font_sizes_ = new wxComboBox(this, kFontSizes, wxEmptyString, wxDefaultPosition, wxSize(120, -1), sizes);
  font_sizes_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnFontSize(); });
  font_sizes_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    // Typed text is undone: the list shows the last size again.
    if (font_sizes_->GetSelection() == wxNOT_FOUND && last_font_size_ >= 1 && last_font_size_ <= 7)
      font_sizes_->CallAfter([this] { font_sizes_->SetSelection(last_font_size_ - 1); });
  });
  transparent_ = new wxCheckBox(this, kTransparent, "Transparent background");
  fonts->Add(font_names_, 0, wxALL, 2);
  fonts->Add(font_sizes_, 0, wxALL, 2);
  fonts->Add(transparent_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
  top->Add(fonts, 0, wxEXPAND | wxALL, 2);
  font_sizes_->SetSelection(last_font_size_ - 1);
  for (unsigned i = 0; i < unique.size(); ++i)
    if (unique[i].StartsWith("Times")) {
      font_names_->SetSelection(static_cast<int>(i));
      break;
    }
}

bool CHtmlEditor::Script(const std::string& js, std::string* result) const {
  // One script at a time: the refresh timer may fire inside the wait.
  if (!web_ || !loaded_ || in_script_ || IsBeingDeleted()) return false;
  wxString out;
  in_script_ = true;
  const bool ok = web_->RunScript(wxString::FromUTF8(js), &out);
  in_script_ = false;
  if (result) *result = out.utf8_string();
  return ok;
}

void CHtmlEditor::SetTemplate(const std::string& path) {
  template_path_ = path;
  if (loaded_ && !path.empty()) LoadTemplate(path);
}

void CHtmlEditor::SetPageHtml(const std::string& html) {
  page_html_ = html;
  if (!web_) return;
  loaded_ = false;
  web_->SetPage(wxString::FromUTF8(html), "file://" + wxString::FromUTF8(html_folder()));
}

bool CHtmlEditor::GetPageHtml(std::string* html) const {
  return Script("document.documentElement.outerHTML", html);
}

bool CHtmlEditor::LoadTemplate(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  SetPageHtml(html_template_fill_now(text));
  return true;
}

void CHtmlEditor::OnLoaded(wxWebViewEvent&) {
  const bool first = page_html_ == kBlankPage && !template_path_.empty();
  loaded_ = true;
  web_->SetEditable(true);
  if (first) {
    const std::string path = template_path_;
    template_path_.clear();
    LoadTemplate(path);
    return;
  }
  Command("fontSize", std::to_string(last_font_size_));
}

bool CHtmlEditor::Command(const std::string& name, const std::string& value) {
  const std::string n = js_string_literal(name);
  const std::string v = value.empty() ? "null" : js_string_literal(value);
  std::string r;
  const std::string js = "(function(){" + std::string(kCaret) + "var d=document,n=" + n +
                         ";if(!d.queryCommandSupported(n)||!d.queryCommandEnabled(n))return '0';"
                         "d.execCommand(n,false," + v + ");return '1';})()";
  return Script(js, &r) && r == "1";
}

bool CHtmlEditor::QueryCommandEnabled(const std::string& name) const {
  std::string r;
  return Script("document.queryCommandEnabled(" + js_string_literal(name) + ")?'true':'false'", &r) && r == "true";
}

bool CHtmlEditor::QueryCommandState(const std::string& name) const {
  std::string r;
  return Script("document.queryCommandState(" + js_string_literal(name) + ")?'true':'false'", &r) && r == "true";
}

void CHtmlEditor::PasteHtmlAtSelection(const std::string& html) {
  Script(std::string(kCaret) + "document.execCommand('insertHTML',false," + js_string_literal(html) + ")");
}

void CHtmlEditor::InsertText(const std::string& text) {
  Script(std::string(kCaret) + "document.execCommand('insertText',false," + js_string_literal(text) + ")");
}

bool CHtmlEditor::SetPageBackground(const std::string& colour) {
  if (!web_) return false;
  std::string r;
  if (!Script("document.body?(document.body.bgColor=" + js_string_literal(colour) + ",'1'):'0'", &r) || r != "1") {
    pending_background_ = colour;
    background_pending_ = true;
  }
  return true;
}

bool CHtmlEditor::GetPageBackground(std::string* colour) {
  if (!loaded_) return false;
  std::string has_body;
  if (!Script("document.body?'1':'0'", &has_body) || has_body != "1") return false;
  if (background_pending_) {
    background_pending_ = false;
    const std::string c = pending_background_;
    pending_background_.clear();
    SetPageBackground(c);
  }
  return Script("String(document.body.bgColor)", colour);
}

void CHtmlEditor::SetBackgroundImage(const std::string& path) {
  Script("if(document.body)document.body.background=" + js_string_literal("file://" + path));
}

void CHtmlEditor::SetTransparentBackground(bool on) { transparent_->SetValue(on); }

void CHtmlEditor::ColourChanged(COwnerDrawButton* swatch, const float* rgb) {
  float* target = swatch == swatches_[0] ? text_colour : swatch == swatches_[1] ? text_background : page_background;
  if (target != rgb) std::copy(rgb, rgb + 3, target);
  swatch->SetColor(target);
  const std::string text = colour_text(target);
  if (swatch == swatches_[0])
    Command("foreColor", text);
  else if (swatch == swatches_[1])
    Command("hiliteColor", text);
  else
    SetPageBackground(text);
}

void CHtmlEditor::OnFontName() {
  const wxString face = font_names_->GetStringSelection();
  if (!face.empty()) Command("fontName", face.utf8_string());
}

void CHtmlEditor::OnFontSize() {
  const int i = font_sizes_->GetSelection();
  if (i == wxNOT_FOUND) return;
  last_font_size_ = i + 1;
  Command("fontSize", std::to_string(i + 1));
}

void CHtmlEditor::OnFontDialog() {
  wxFontDialog dlg(this);
  if (dlg.ShowModal() != wxID_OK) return;
  const wxFont font = dlg.GetFontData().GetChosenFont();
  if (font.IsOk()) Command("fontName", font.GetFaceName().utf8_string());
  if (font.IsOk() && font.GetWeight() >= wxFONTWEIGHT_BOLD && !QueryCommandState("bold")) Command("bold");
  if (font.IsOk() && font.GetStyle() == wxFONTSTYLE_ITALIC && !QueryCommandState("italic")) Command("italic");
}

void CHtmlEditor::OnLoad() {
  wxFileDialog dlg(this, "Load HTML template", wxString::FromUTF8(html_folder()), wxEmptyString, kHtmlFilter,
                   wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dlg.ShowModal() == wxID_OK) LoadTemplate(dlg.GetPath().utf8_string());
}

void CHtmlEditor::OnSave() {
  if (!web_) return;
  wxFileDialog dlg(this, "Save as HTML template", wxString::FromUTF8(html_folder()), wxEmptyString, kHtmlFilter,
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dlg.ShowModal() != wxID_OK) return;
  std::string html, error;
  if (GetPageHtml(&html)) replace_whole_file(dlg.GetPath().utf8_string(), html, error);
}

void CHtmlEditor::OnInsertImage(bool background) {
  std::string filter = MakeImageFileFilter(true);
  while (!filter.empty() && filter.back() == '|') filter.pop_back();
  wxFileDialog dlg(this, background ? "Add background image" : "Insert image", wxEmptyString, wxEmptyString,
                   wxString::FromUTF8(filter), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dlg.ShowModal() != wxID_OK) return;
  const std::string path = dlg.GetPath().utf8_string();
  if (background)
    SetBackgroundImage(path);
  else
    Script(std::string(kCaret) + "document.execCommand('insertImage',false," + js_string_literal("file://" + path) +
           ")");
}

void CHtmlEditor::OnInsertTable() {
  CHtmlTableDlg dlg(this);
  dlg.SetBorderColor(static_cast<uint8_t>(colour_component_byte(text_colour[0])),
                     static_cast<uint8_t>(colour_component_byte(text_colour[1])),
                     static_cast<uint8_t>(colour_component_byte(text_colour[2])));
  if (dlg.ShowModal() != wxID_OK) return;
  std::string html;
  if (dlg.GetTableHtml(&html)) PasteHtmlAtSelection(html);
}

void CHtmlEditor::OnRefreshTimer(wxTimerEvent&) {
  if (IsBeingDeleted() || !IsShown()) return;
  std::string answer;
  if (!Script(
      "(function(){var d=document,o=[];['bold','italic','underline'].forEach(function(n){"
      "o.push(d.queryCommandEnabled(n)?'1':'0');o.push(d.queryCommandState(n)?'1':'0');});"
      "o.push(d.queryCommandValue('fontName'));o.push(d.queryCommandValue('fontSize'));"
      "o.push(d.queryCommandValue('foreColor'));o.push(d.queryCommandValue('backColor'));"
      "o.push(d.body?'1':'0');return o.join('\\n');})()",
      &answer))
    return;
  std::vector<std::string> v;
  std::istringstream in(answer);
  for (std::string line; std::getline(in, line);) v.push_back(line);
  if (v.size() < 11) return;
  for (int i = 0; i < 3; ++i) {
    const int enabled = v[std::size_t(2 * i)] == "1", state = v[std::size_t(2 * i + 1)] == "1";
    if (enabled != last_tracked_[i][0]) tracked_[i]->Enable(enabled);
    if (state != last_tracked_[i][1]) tracked_[i]->SetValue(state);
    last_tracked_[i][0] = enabled;
    last_tracked_[i][1] = state;
  }
  std::string face = v[6];
  face.erase(std::remove(face.begin(), face.end(), '"'), face.end());
  face.erase(std::remove(face.begin(), face.end(), '\''), face.end());
  if (!face.empty() && face != last_font_name_) {
    for (unsigned i = 0; i < font_names_->GetCount(); ++i)
      if (font_names_->GetString(i).utf8_string().rfind(face, 0) == 0) {
        font_names_->SetSelection(static_cast<int>(i));
        break;
      }
    last_font_name_ = face;
  }
  const int size = std::atoi(v[7].c_str());
  if (size >= 1 && size <= 7 && size != last_font_size_) {
    font_sizes_->SetSelection(size - 1);
    last_font_size_ = size;
  }
  for (int i = 0; i < 2; ++i) {
    if (v[std::size_t(8 + i)] == last_colours_[i]) continue;
    last_colours_[i] = v[std::size_t(8 + i)];
    float rgb[3];
    if (!parse_colour(last_colours_[i], rgb)) continue;
    float* target = i == 0 ? text_colour : text_background;
    std::copy(rgb, rgb + 3, target);
    swatches_[i]->SetColor(target);
  }
  if (v[10] == "1" && background_pending_) {
    std::string ignored;
    GetPageBackground(&ignored);
  }
}

bool CHtmlEditor::SaveImage() {
  if (!web_ || !loaded_) return false;
  auto* view = static_cast<WebKitWebView*>(web_->GetNativeBackend());
  cairo_surface_t* surface = view ? take_snapshot(view) : nullptr;
  std::filesystem::path path;
  if (surface) {
    cairo_surface_flush(surface);
    const int sw = cairo_image_surface_get_width(surface), sh = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int w = sw - 22, h = sh - 4;
    if (data && w > 0 && h > 0) {
      // Cairo's pixels are 32-bit words 0xAARRGGBB; the page is opaque.
      std::vector<uint8_t> rgb(3 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint32_t px;
          std::memcpy(&px, data + static_cast<std::size_t>(y + 2) * static_cast<std::size_t>(stride) +
                               4 * static_cast<std::size_t>(x + 2),
                      4);
          uint8_t* o = &rgb[3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x))];
          o[0] = static_cast<uint8_t>(px >> 16);
          o[1] = static_cast<uint8_t>(px >> 8);
          o[2] = static_cast<uint8_t>(px);
        }
      path = html_image_write(html_image_rgba(rgb.data(), w, h, transparent_->GetValue(), page_background), w, h);
    }
    cairo_surface_destroy(surface);
  }
  if (path.empty()) {
    const std::string text = "Sorry, could not save file " + (get_texture_cache_dir() / "tx.png").string();
    MsgBoxOk(text.c_str());
    return false;
  }
  image_path_ = path.string();
  return true;
}

void CHtmlEditor::OnOk() {
  if (!SaveImage()) return;
  refresh_.Stop();
  if (IsModal()) EndModal(wxID_OK);
}

void CHtmlEditor::OnCancel() {
  image_path_.clear();
  refresh_.Stop();
  if (IsModal())
    EndModal(wxID_CANCEL);
  else
    Hide();
}

std::string RunHtmlEditor(const std::string& template_path) {
  if (g_editor) return {};
  CHtmlEditor dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  dlg.SetTemplate(template_path);
  dlg.ShowModal();
  return dlg.ImagePath();
}
