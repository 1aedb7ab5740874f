#include "model/io/tool_runner.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/folder_registry.h"
#include "core/shell.h"
#include "model/front_utils.h"
#include "model/temp_files.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

ToolVariables g_tool_env;
int (*g_silence_hook)() = nullptr;

constexpr int IDS_EXBATCH_ERR1 = 40618;
constexpr int IDS_EXBATCH_ERR2 = 40619;
constexpr int IDS_EXBATCH_ERR3 = 40620;
constexpr int IDS_EXBATCH_ERR4 = 40621;
constexpr int IDS_EXBATCH_ERR5 = 40622;
constexpr int IDS_BACKGROUND_PROCESS = 40681;
constexpr int IDS_BACKGROUND_ABORT = 40682;

const char* english_reason(int id) {
  switch (id) {
    case IDS_EXBATCH_ERR1: return "Argument list exceeds 1024 bytes";
    case IDS_EXBATCH_ERR2: return "Mode argument is invalid";
    case IDS_EXBATCH_ERR3: return "File or path is not found";
    case IDS_EXBATCH_ERR4:
      return "Specified file is not executable or has invalid executable-file format";
    case IDS_EXBATCH_ERR5: return "Not enough memory is available to execute new process";
    default:
      return "The process was aborted: stopped by the user, process failure, low memory or low "
             "disk space";
  }
}

SpawnEnvironment child_environment(const ToolVariables& variables) {
  SpawnEnvironment env;
  env.variables = g_tool_env;
  env.variables.insert(env.variables.end(), variables.begin(), variables.end());
  env.temp_folder = get_temp_dir();
  env.keep_error_text = true;
  return env;
}

bool silenced() {
  if (temp_files_state().batch_mode) return true;
  return g_silence_hook && g_silence_hook() != 0;
}

// The last lines (at most four, not blank) of a tool's error stream.
std::string last_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  std::string out;
  for (std::size_t i = lines.size() > 4 ? lines.size() - 4 : 0; i < lines.size(); ++i)
    out += (out.empty() ? "" : "\n") + lines[i];
  return out;
}

SpawnResult not_found() {
  SpawnResult r;
  r.error = ENOENT;
  return r;
}

}  // namespace

void tool_env_set(const std::string& name, const std::string& value) {
  for (auto& v : g_tool_env)
    if (v.first == name) {
      v.second = value;
      return;
    }
  g_tool_env.emplace_back(name, value);
}

std::string tool_env_get(const std::string& name) {
  for (const auto& v : g_tool_env)
    if (v.first == name) return v.second;
  return {};
}

void tool_env_clear() { g_tool_env.clear(); }

fs::path tool_program_folder() {
  fs::path dir = get_system_dir();
  return dir.empty() ? program_folder() : dir;
}

int spawn_error_string_id(int error) {
  switch (error) {
    case 0: return 0;
    case ENOENT: return IDS_EXBATCH_ERR3;
    case E2BIG: return IDS_EXBATCH_ERR1;
    case ENOEXEC:
    case EACCES: return IDS_EXBATCH_ERR4;
    case ENOMEM: return IDS_EXBATCH_ERR5;
    case EINVAL: return IDS_EXBATCH_ERR2;
    default: return IDS_BACKGROUND_ABORT;
  }
}

int report_spawn_error(const std::string& /*tool*/, const SpawnResult& result) {
  const int error = result.started ? 0 : result.error;
  if (silenced()) return error;
  const int id = result.started ? IDS_BACKGROUND_ABORT : spawn_error_string_id(error);
  // A tool that ended with an exit code says why on its error stream.
  const std::string said = result.started && result.signal == 0 ? last_lines(result.error_text) : "";
  const std::string text = interface_text(IDS_BACKGROUND_PROCESS, "Background process:") + " " +
                           (said.empty() ? interface_text(id, english_reason(id)) : said);
  MsgBoxOk(text.c_str());
  return error;
}

int spawn_program(const fs::path& program, const std::vector<std::string>& args,
                  const ToolVariables& variables) {
  const SpawnResult r =
      spawn_and_wait_program(program, args, child_environment(variables), pump_window_messages);
  if (r.started && r.exit_code == 0 && r.signal == 0) return 1;
  report_spawn_error(program.string(), r);
  return 0;
}

int spawn_tool(const std::string& tool, const std::vector<std::string>& args,
               const ToolVariables& variables) {
  if (tool.empty() || tool.find('/') != std::string::npos || tool == "." || tool == "..") {
    report_spawn_error(tool, not_found());
    return 0;
  }
  return spawn_program(tool_program_folder() / tool, args, variables);
}

int spawn_tool_path(const std::string& program, const std::vector<std::string>& args, int slicing,
                    const ToolVariables& variables) {
  const fs::path found = find_program_in_path(program, std::getenv("PATH"));
  const SpawnResult r =
      found.empty() ? not_found()
                    : spawn_and_wait_program(found, args, child_environment(variables),
                                             pump_window_messages);
  if (r.started && r.exit_code == 0 && r.signal == 0) return 1;
  const int error = report_spawn_error(program, r);
  if (error == ENOENT && slicing == 0) MsgBoxOk("Trying to slice with the old EOS RPT Tools");
  return 0;
}

void set_tool_report_silence_hook(int (*silenced_hook)()) { g_silence_hook = silenced_hook; }
