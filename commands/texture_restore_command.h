// Restore VRML Textures...: the first two selected triangle models, the
// modified one and then the textured source, the tolerance dialog, one undo
// step and the restored model (model/ops/texture_restore.h) added to the
// document. The dialog lives above the commands: until it is installed the
// command stays disabled.
#pragma once

class wxEvtHandler;

struct TextureRestoreHooks {
  // The tolerance dialog (0 Normal, 1 Relaxed, 2 Loose); 1 for OK.
  int (*run_dialog)(int* choice) = nullptr;
};
TextureRestoreHooks& texture_restore_hooks();
void texture_restore_hooks_reset();

bool texture_restore_enabled();
// The command; 1 when a restored model was added.
int OnResumeTextureStl();

void install_texture_restore_command(wxEvtHandler* handler);
