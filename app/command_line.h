// The program's own command-line switches: the parser of the command tail,
// and the program-wide values it fixes at start-up. The edition and its
// variant flags are the core's (core/edition.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/edition.h"

// Values of the switches other than the edition.
struct CommandSwitches {
  int draft_pages_flag = 0;       // -dt: "Draft STL" and "Separate" pages
  int classic_lighting_flag = 0;  // -ec
  int image_draw_opengl = 0;      // -eo: ray-traced image drawn through OpenGL
  int image_draw_bitmap = 0;      // -ed: through a device-independent bitmap
  int jewelry_flag = 0;           // -j family
  std::filesystem::path jewelry_model_folder;
  int digitizer_arm_flag = 0;     // -m; also set when the arm library loads
  int error_console_flag = 0;     // -nc
  int toolbar_layout_flag = 1;    // cleared by -nt
  int no_image_restore_flag = 0;  // -sg
  int groove_tools_flag = 0;      // -sm
  int ring_cnc_flag = 0;          // -sr
  int quiet_mode_flag = 0;        // a non-empty -xw name
  std::string shared_image_block_name;  // -xw, at most 29 characters
  int remote_size_flag = 0;       // a valid -xr size W x H, each 1..1999
  int remote_width = 0;
  int remote_height = 0;
  int callback_mode = 1;          // 2 with -z2
  std::filesystem::path start_file;    // bare argument, -zf, -cd
  int start_flag = 0;                  // a bare argument or -zf gave it
  std::filesystem::path start_folder;  // -cp

  bool operator==(const CommandSwitches&) const = default;
};

// What a printing program passes when it starts the system.
struct CallerValues {
  int caller_window_number = 0;  // -zp
  int caller_number = 0;         // -zi
  std::string caller_model_name;  // -zn
  std::filesystem::path start_file_text;  // -zf

  bool operator==(const CallerValues&) const = default;
};

struct ParsedCommandLine {
  EditionValues edition;
  CommandSwitches switches;
  CallerValues caller;

  bool operator==(const ParsedCommandLine&) const = default;
};

// Program-wide switch values, filled by CShellApp::ParseOwnCommandLine.
extern CommandSwitches g_switches;

// The edition by the executable's name (argv[0]; folder and extension do not
// count) and the switches of one command tail, walked character by character;
// a "--" word ends the switches.
ParsedCommandLine parse_command_tail(const std::filesystem::path& module, std::string_view tail);

// The same from the arguments after the program name, each taken as it is.
// An argument is a switch when it starts with a minus and either has at most
// two characters after it (the switch letter and sub-letter; an unknown one
// does nothing) or is a switch with a value (-cd, -cp, the -j family, -xr,
// -xw, -zf, -zi, -zn, -zp), whose value is the rest of that argument; the
// values of -zf and -zn run on over the following arguments, joined by
// blanks, as on a command line (the following arguments are still read). Any
// other argument, whatever its characters (blanks, quotes, line feeds, a
// leading minus), is a file name: the last one is the start file. The first
// "--" ends the switches: the arguments after it are file names, and the
// values of -zf and -zn stop before it.
ParsedCommandLine parse_command_args(const std::filesystem::path& module,
                                     const std::vector<std::string>& args);
