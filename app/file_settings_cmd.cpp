#include "app/file_settings_cmd.h"

#include <wx/event.h>

#include <limits>

#include "app/command_line.h"
#include "app/macros.h"
#include "model/io/file_input.h"
#include "model/io/file_output.h"
#include "view/display_values.h"
#include "view/shell_view.h"

int32_t file_input_ask_flags[kFileInputTypes] = {};
int32_t file_settings_page_type = 0;
int file_settings_confirmed = 0;

namespace {

FileSettingsHooks g_hooks;

void redraw_all(const char* reason) {
  if (g_hooks.redraw_all_views) {
    g_hooks.redraw_all_views(reason);
  } else if (file_output_hooks().redraw_all_views) {
    file_output_hooks().redraw_all_views(reason);
  } else if (CShellView* view = get_active_view(); view && view->window()) {
    view->window()->Refresh();
  }
}

void register_settings() {
  SurfaceInputSettings& s = surface_input_settings;
  MacroParams& params = macro_params();
  params.Reset();
  params.AddFloat(&s.tolerance, kFileSettingsInpTol, 0.5f, -1.0f,
                  std::numeric_limits<float>::max());
  params.AddInt(&s.units, kFileSettingsUnits, 2, 0, 2);
  params.AddInt(&s.recompute, kFileSettingsRedoTc, 0, 0, 1);
  params.AddInt(&s.check, kFileSettingsCheck, 1, 0, 1);
  params.AddInt(&s.read_vdasets_as_groups, kFileSettingsSepVda, 0, 0, 1);
  params.Replay(current_macro_line());
}

}  // namespace

FileSettingsHooks& file_settings_hooks() { return g_hooks; }

int OnFileCustomize(int macro_flag) {
  // Cancel puts the display and view values back as they were here.
  const DisplayValues kept = display_values();
  if (macro_flag) register_settings();

  int confirmed = 1;
  if (!(macro_playing && !macro_ask_params) && g_hooks.show_sheet) {
    confirmed = g_hooks.show_sheet() ? 1 : 0;
    if (!confirmed) {
      display_values() = kept;
      if (g_hooks.set_background_colour) g_hooks.set_background_colour();
      redraw_all("OnFileCustomize Cancel");
    }
  }
  if (confirmed && macro_flag) macro_params().RecordLine(ID_FILE_CUSTOMIZE, current_macro_line());
  file_settings_confirmed = confirmed;
  return confirmed;
}

int32_t ask_file_settings_before_input(int32_t file_type) {
  if (g_switches.quiet_mode_flag) return 1;
  const bool type_asks =
      file_type >= 0 && file_type < kFileInputTypes && file_input_ask_flags[file_type] != 0;
  const bool ask = (!macro_playing && type_asks) || (macro_playing && macro_ask_params);
  if (!ask) return 1;
  file_settings_page_type = file_type;
  return OnFileCustomize(0);
}

void bind_file_settings_command(wxEvtHandler& handler) {
  handler.Bind(
      wxEVT_MENU, [](wxCommandEvent&) { OnFileCustomize(1); }, ID_FILE_CUSTOMIZE);
  handler.Bind(
      wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, ID_FILE_CUSTOMIZE);
}
