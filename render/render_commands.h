// The Render menu's Raylune... command and the rendering host's start-up:
// the ray-trace window on the toolkit (caption "Raylune Image", one RGB
// image of the client size, only changed rows repainted, Esc stops a render,
// a close while busy waits for the running command), the hooks the shell
// and the document call (app/render_hooks.h), and the scene store's start.
#pragma once

class wxEvtHandler;

// Binds ID_RENDER_RAYLUNE (enabled with a model and no operation running)
// and fills the shell's render hooks. The program calls it before start-up.
void install_render_commands(wxEvtHandler* handler);
// After the settings are read: the scene store's defaults, the ray-trace
// window's settings.
void render_start_up();
// Render > Raylune...
void OnRenderRaylune();
bool render_raylune_enabled();
