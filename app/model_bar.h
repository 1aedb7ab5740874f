// The model's colour and status as the model bar handles them, and the
// object properties dialog: the node's name, its status report and a colour
// button.
#pragma once

#include <wx/dialog.h>

#include <string>

struct ModelNode;
class COwnerDrawButton;
class wxTextCtrl;

class CModelDialogBar {
 public:
  // Gives the current node and its children the colour (components as a
  // colour button holds them: byte / 255.9) and redraws. 1 when anything
  // changed.
  static int ChangeModelColor(const float rgb[3]);
  // Shows the node's status report where the tree shows node information.
  static void ShowNodeStatus(const ModelNode* node);
};

class CModelProperties : public wxDialog {
 public:
  CModelProperties(wxWindow* parent, ModelNode* node);
  // The texts as shown.
  std::string NameText() const;
  std::string StatusText() const;

 private:
  // On OK: a changed name renames the node, a changed colour colours it.
  void Apply();

  ModelNode* node_;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* status_ = nullptr;
  COwnerDrawButton* colour_ = nullptr;
  float rgb_[3] = {0, 0, 0};
  bool colour_changed_ = false;
  bool renamable_ = false;
};

// The model bar's scene view mode (repair colours, rendering off; redraw
// "SetViewSceneMode") and render mode (a SCENE record made when the model
// has none, render colours on; redraw "OnModeRender").
void model_bar_set_view_mode();
void model_bar_set_render_mode();
