// Render > Define Textures...: a modeless render properties sheet holding the
// Textures page alone. Opening it records the undo step of a page that works
// on several surfaces; OK keeps the changes and drops that step; Cancel puts
// the model back (the page's own restore for one surface, the undo step for
// several). One sheet at a time: the command raises an open one.
#pragma once

#include <wx/dialog.h>

class CTexturePage;
class wxEvtHandler;

class CTextureSheet : public wxDialog {
 public:
  explicit CTextureSheet(wxWindow* parent);
  ~CTextureSheet() override;
  CTextureSheet(const CTextureSheet&) = delete;
  CTextureSheet& operator=(const CTextureSheet&) = delete;

  CTexturePage* page() const { return page_; }
  // The buttons' work: the page's OK or Cancel, then the sheet goes.
  void Accept();
  void Reject();

 private:
  // The sheet's OK hook and cancel hook, each run once.
  void OkHook();
  void CancelHook();
  CTexturePage* page_ = nullptr;
  bool hooked_ = false;
};

// The open sheet, or null.
CTextureSheet* open_texture_sheet();
// Opens the sheet (or raises the open one) over the program's top window.
CTextureSheet* OnTextureProperties();
// A model to texture and no operation or macro recording running.
bool texture_properties_enabled();
// Binds Render > Define Textures... (ID_TEXTURE_PROPERTIES) on the handler.
void install_texture_page_command(wxEvtHandler* handler);
