// The runner of the external tool programs: a tool is started from the
// program folder (spawn_tool) or found along PATH (spawn_tool_path) with an
// argument vector and no shell, and waited for. A failed start, a non-zero
// exit code or a signal is reported in one box and answered with 0. The
// child's error stream passes through to the program's; for a non-zero exit
// code the box shows its last lines (the tool's reason), else the abort text.
//
// The child's environment is built for each call: the program's own, the
// variables set for the tools with tool_env_set (RV_MESHMEND, ...) and those
// the caller passes, with TMP, TEMP and TMPDIR pointing at the private
// temporary folder. The program's own environment is never changed.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/spawn.h"

using ToolVariables = std::vector<std::pair<std::string, std::string>>;

// Variables handed to every tool started from now on (a name set again takes
// the new value); tool_env_clear forgets them all.
void tool_env_set(const std::string& name, const std::string& value);
// The value set, or empty.
std::string tool_env_get(const std::string& name);
void tool_env_clear();

// The folder tools are started from: the registered program folder, else the
// executable's folder.
std::filesystem::path tool_program_folder();

// Starts <program folder>/<tool> with args (args[0] the tool's name) and
// waits. 1 when it exited with 0; else 0 after report_spawn_error. A tool
// name that is empty or holds a "/" counts as not found.
int spawn_tool(const std::string& tool, const std::vector<std::string>& args,
               const ToolVariables& variables = {});

// Starts the program at an absolute path (a printing program, a converter)
// with the tools' environment and waits; 1 when it exited with 0, else 0
// after report_spawn_error.
int spawn_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const ToolVariables& variables = {});

// Starts the program found along PATH (absolute entries only) and waits. 1
// when it exited with 0; else 0 after report_spawn_error, and when the
// program was not found and slicing is 0 a second box "Trying to slice with
// the old EOS RPT Tools".
int spawn_tool_path(const std::string& program, const std::vector<std::string>& args, int slicing,
                    const ToolVariables& variables = {});

// One OK box: "Background process:", a blank and the reason (by the start
// error; for an exit code other than 0 the last lines, at most four, of what
// the program wrote on its error stream when it wrote any; else the abort
// text).
// Nothing is shown while reports are silenced. Answers the start error (0
// when the tool ran).
int report_spawn_error(const std::string& tool, const SpawnResult& result);

// The string id of the reason text for a start error (0 when the tool ran).
int spawn_error_string_id(int error);

// Whether reports are silenced: installed by the application (a macro being
// played back without "Ask parameters"); null restores the default (never).
void set_tool_report_silence_hook(int (*silenced)());
