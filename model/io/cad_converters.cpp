#include "model/io/cad_converters.h"

#include <clocale>
#include <cstdio>
#include <system_error>

#include "core/shell.h"
#include "model/io/file_input.h"
#include "model/temp_files.h"
#include "model/io/tool_runner.h"
#include "platform/process.h"

namespace fs = std::filesystem;

fs::path converter_folder;

namespace {

fs::path tool_folder() { return converter_folder.empty() ? program_folder() : converter_folder; }

std::string float_text(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
  // "%f" in the C locale: a comma from another locale becomes a point.
  for (char& c : buf)
    if (c == ',') c = '.';
  return buf;
}

int reserve(const char* stem, const char* ext, fs::path* out) {
  const fs::path p = make_numbered_path({}, stem, ext);
  if (p.empty()) return 0;
  if (out) *out = p;
  return 1;
}

int run(const char* program, const std::vector<std::string>& args) {
  return spawn_program(tool_folder() / program, args);
}

int not_available(const char* program, fs::path* out) {
  if (out) out->clear();
  const std::string text = std::string("The converter ") + program + " is not available.";
  MsgBoxWarn(text.c_str());
  return 0;
}

}  // namespace

std::vector<std::string> igestovda_arguments(const std::string& source, const std::string& output,
                                             int force_oa, int unit_flag) {
  const SurfaceInputSettings& s = surface_input_settings;
  std::vector<std::string> a = {"igestovda", "-Z", "402", "-t", float_text(s.tolerance), "-rc"};
  if (unit_flag) a.push_back("-U ");
  a.push_back(force_oa || !s.recompute ? "-Oa " : "-Oi ");
  a.push_back(s.units == 1 ? "-S2" : s.units == 2 ? "-S1" : "-S0");
  a.insert(a.end(), {" -f", source, "-o", output});
  return a;
}

std::vector<std::string> catiatovda_arguments(const std::string& source, const std::string& output) {
  std::vector<std::string> a = {"catiatovda", "-t", float_text(surface_input_settings.tolerance),
                                " -f", source, "-o", output};
  if (surface_input_settings.recompute) a.push_back("-i ");
  return a;
}

std::vector<std::string> to_iges_arguments(const char* program, const std::string& source,
                                           const std::string& output, const std::string& config) {
  return {program, "-s", "-i" + source, "-o" + output, "-c" + config};
}

bool converters_present(int type) {
  std::error_code ec;
  auto present = [&](const char* program) { return fs::is_regular_file(tool_folder() / program, ec); };
  switch (type) {
    case FT_IGES: return present("igestovda");
    case FT_STEP: return present("steptoiges") && present("igestovda");
    default: return false;
  }
}

int convert_iges_to_vda(const fs::path& source, fs::path* out, int force_oa, int unit_flag) {
  fs::path vda;
  if (!reserve("RVigesread", "vda", &vda)) return 0;
  if (out) *out = vda;
  return run("igestovda", igestovda_arguments(source.string(), vda.string(), force_oa, unit_flag));
}

int convert_catia_to_vda(const fs::path&, fs::path* out) { return not_available("catiatovda", out); }
int convert_ug_to_iges(const fs::path&, fs::path* out) { return not_available("ugtoiges", out); }
int convert_proe_to_iges(const fs::path&, fs::path* out) { return not_available("proetoiges", out); }
int convert_catiav5_to_iges(const fs::path&, fs::path* out) {
  return not_available("v5catiatoiges", out);
}

int convert_step_to_iges(const fs::path& source, fs::path* out) {
  fs::path igs;
  if (!reserve("RVstepread", "igs", &igs)) return 0;
  if (out) *out = igs;
  const fs::path config = tool_folder() / "StepConfig.dtk";
  return run("steptoiges", to_iges_arguments("steptoiges", source.string(), igs.string(),
                                             config.string()));
}
