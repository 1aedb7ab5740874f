// The HTML editor: a modal dialog in which the user composes a page (fonts,
// sizes, colours, alignment, images, tables, a page background) and turns it
// into a texture image. The page is a WebKit view in editing mode; the
// page's own scripts never run (the view runs only the editor's commands,
// document.execCommand and friends). At OK the visible page is taken by
// WebKit's snapshot (no screen copy), cut by 2 pixels at the left, top and
// bottom and 20 at the right (the scroll bar), and written as
// "tx<stamp>.png" into the texture cache; the dialog then ends with OK and
// ImagePath() names the file. Cancel leaves the path empty.
//
// While the editor is open user input is locked (the model tree and
// operation-mode bars stay usable) and the tools window is disabled; at most
// one editor is open.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <string>

class COwnerDrawButton;
class wxCheckBox;
class wxComboBox;
class wxToggleButton;
class wxWebView;
class wxWebViewEvent;

class CHtmlEditor : public wxDialog {
 public:
  explicit CHtmlEditor(wxWindow* parent = nullptr);
  ~CHtmlEditor() override;
  // Stops the refresh before the window goes.
  bool Destroy() override;

  // The template loaded when the page is ready (or at once when it is);
  // empty: a blank page.
  void SetTemplate(const std::string& path);
  // The PNG written at OK; empty after Cancel.
  const std::string& ImagePath() const { return image_path_; }
  // True once the page has loaded.
  bool PageReady() const { return loaded_; }

  // The editing command (execCommand name, value) when the page reports it
  // supported and enabled; true when run.
  bool Command(const std::string& name, const std::string& value = {});
  bool QueryCommandEnabled(const std::string& name) const;
  bool QueryCommandState(const std::string& name) const;
  // The mark-up put in place of the selection.
  void PasteHtmlAtSelection(const std::string& html);
  // The body's bgColor; set before the page has a body, the value waits
  // for the next refresh. Get answers false without a page.
  bool SetPageBackground(const std::string& colour);
  bool GetPageBackground(std::string* colour);
  void SetBackgroundImage(const std::string& path);
  // The page's mark-up, and a page set from mark-up.
  bool GetPageHtml(std::string* html) const;
  void SetPageHtml(const std::string& html);
  // Loads a template file (placeholders filled as HTML text); false, nothing
  // changed, when it cannot be read.
  bool LoadTemplate(const std::string& path);
  // Typing at the caret, as the user does (for tests and macros).
  void InsertText(const std::string& text);

  // The OK step: the snapshot written; true when the image was written
  // (ImagePath set). On failure the message was shown and the dialog stays.
  bool SaveImage();
  void SetTransparentBackground(bool on);

  wxWebView* Control() const { return web_; }
  // The colours, 0-1 each: text, text background, page background.
  float text_colour[3] = {0, 0, 0};
  float text_background[3] = {1, 1, 1};
  float page_background[3] = {1, 1, 1};
  // Applies a colour picked on one of the three swatches.
  void ColourChanged(COwnerDrawButton* swatch, const float* rgb);

 private:
  void BuildToolbar();
  void OnLoaded(wxWebViewEvent& e);
  void OnRefreshTimer(wxTimerEvent& e);
  void OnFontName();
  void OnFontSize();
  void OnLoad();
  void OnSave();
  void OnInsertImage(bool background);
  void OnInsertTable();
  void OnFontDialog();
  void OnOk();
  void OnCancel();
  bool Script(const std::string& js, std::string* result = nullptr) const;

  wxWebView* web_ = nullptr;
  wxComboBox* font_names_ = nullptr;
  wxComboBox* font_sizes_ = nullptr;
  wxCheckBox* transparent_ = nullptr;
  COwnerDrawButton* swatches_[3] = {nullptr, nullptr, nullptr};
  wxToggleButton* tracked_[3] = {nullptr, nullptr, nullptr};  // bold, italic, underline
  wxTimer refresh_;
  std::string template_path_;
  std::string page_html_;
  std::string image_path_;
  std::string pending_background_;
  bool background_pending_ = false;
  bool loaded_ = false;
  mutable bool in_script_ = false;
  std::string last_font_name_;
  int last_font_size_ = 3;
  std::string last_colours_[2];
  int last_tracked_[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};  // enabled, state
};

// The open editor, or null.
CHtmlEditor* open_html_editor();

// Runs the editor modally on the template (empty: a blank page); the PNG's
// path after OK, else empty.
std::string RunHtmlEditor(const std::string& template_path);

// The text as a JavaScript string literal (quotes included), safe inside a
// script whatever it holds.
std::string js_string_literal(const std::string& text);
