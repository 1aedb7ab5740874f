// The painting commands (Color and Texture > Paint) and Flip Triangle
// Normals, and the view services their picking runs use.
#pragma once

struct ModelNode;

// The tools window's paint operation: it owns the paint colour, asks for
// the colour-printer display, records the undo step and runs the painting
// (run_paint_operation). Until the tools window installs it the paint
// commands are disabled.
struct PaintToolsHooks {
  void (*paint)(int command, int text_id, ModelNode* node, int mode) = nullptr;
};
PaintToolsHooks& paint_tools_hooks();

// Paint modes of the commands: 0 whole part, 1 shell, 2 surface, 3 triangle,
// 9999 by colour.
inline constexpr int kPaintModeByColour = 9999;

// The status-bar hint of the paint operation's picks at the mode: 41432 for
// painting by colour, else 41416.
inline constexpr int paint_pick_hint(int mode) { return mode == kPaintModeByColour ? 41432 : 41416; }

// The painting itself for the tools window: the undo step named by the
// text, user input disabled while it runs, the painting at the mode with the
// colour. The number painted or examined.
int run_paint_operation(int text_id, ModelNode* node, int mode, const float colour[3]);

// Command handlers.
void OnPaintPart();
void OnPaintShell();
void OnPaintSurface();
void OnPaintTriangle();
void OnPaintByColour();
void OnFixnormalsBytriangle();
bool paint_commands_enabled();

// The colouring and texturing mode: on exactly while the tools window is
// shown. On sets the tools window to Paint and Texture and shows it; Off
// hides it; Coloring and Texturing Mode turns it off, or asks about
// unverified shells and leaves it off.
bool texturing_mode_shown();
void OnTexturingmodeOn();
void OnTexturingmodeOff();
void OnColorAndTextureMode();

// The picking runs' pick (the view's nearest surface point) and wait (the
// pick loop with keys). Once, at start-up.
void install_paint_services();
