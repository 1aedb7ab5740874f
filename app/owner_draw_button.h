// Buttons that paint their own face. COwnerDrawButton is the colour button:
// a swatch of its colour in a raised frame; a click (its button command) is
// the owner's, usually PickColor; a right click, when a change routine is
// set, picks the colour under the mouse anywhere on the screen until a click
// or Enter keeps it or Esc brings the old one back. CDrawButton is a framed
// white face that the owner's routine paints. Components are 0..1 floats; a
// byte is the integer part of component x 255.9.
#pragma once

#include <wx/control.h>
#include <wx/cursor.h>

class wxDC;
class COwnerDrawButton;

// Called after the user changed the colour: the button, the three
// components and their count (3).
using ColorChangeCallback = void (*)(COwnerDrawButton* button, float* rgb, int count);
// Paints the face of a CDrawButton inside left, top, right, bottom.
using ButtonDrawRoutine = void (*)(wxDC& dc, int left, int top, int right, int bottom);

// The byte of a component (integer part of x 255.9, low 8 bits) and back.
int colour_component_byte(float component);
float colour_byte_component(int byte);
// The bytes red, green, blue of preset n (1-8: white, red, green, blue,
// yellow, magenta, cyan, orange); false for another n.
bool owner_draw_preset(int n, int bytes[3]);

class COwnerDrawButton : public wxControl {
 public:
  COwnerDrawButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxSize(32, 24));

  void SetColor(const float rgb[3]);
  const float* GetColor() const { return rgb_; }
  // The colour dialog on the button's colour: on OK the choice goes into rgb
  // and the button, the change routine is told, and 1 is answered; 0 on
  // cancel.
  int PickColor(float rgb[3]);
  int SetChangeCallback(ColorChangeCallback callback) {
    callback_ = callback;
    return 1;
  }
  ColorChangeCallback GetChangeCallback() const { return callback_; }
  // Preset n (1-8) on the current model node and its children.
  void ApplyPresetColor(int n);
  // Whether a screen pick runs; how a pick ends (accept keeps the colour
  // under the mouse, else the old one comes back).
  bool Picking() const { return picking_; }
  void StartScreenPick();
  void EndScreenPick(bool accept);
  // The colour of the screen pixel at a point in screen coordinates; false
  // when the display cannot be read.
  bool TakeScreenPixel(const wxPoint& screen_point);

 protected:
  wxSize DoGetBestSize() const override { return FromDIP(wxSize(32, 24)); }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnButtonUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  float rgb_[3] = {0, 0, 0};
  ColorChangeCallback callback_ = nullptr;
  bool pressed_ = false;
  // The screen pick.
  bool picking_ = false;
  bool pick_button_down_ = false;
  float saved_rgb_[3] = {0, 0, 0};
  int hints_pushed_ = 0;
  wxWindow* saved_focus_ = nullptr;
};

class CDrawButton : public wxControl {
 public:
  CDrawButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
  ButtonDrawRoutine draw_routine = nullptr;

 private:
  void OnPaint(wxPaintEvent& event);
};

// The pipette cursor of the screen pick, its hot spot at the tip.
wxCursor pipette_cursor();
