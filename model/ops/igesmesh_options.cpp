#include "model/ops/igesmesh_options.h"

#include "core/file_io.h"
#include "model/io/file_input.h"
#include "model/ops/surface_triangulate.h"
#include "model/ops/tool_op_helpers.h"

bool igesmesh_escape_name(const std::string& name, std::string* out) {
  std::string s;
  s.reserve(name.size());
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
    if (c == '%')
      s += "%25";
    else if (c == ' ')
      s += "%20";
    else
      s += c;
  }
  *out = std::move(s);
  return true;
}

bool igesmesh_options_text(const std::string& input, const std::string& output, std::string* text) {
  std::string in, out;
  if (!igesmesh_escape_name(input, &in) || !igesmesh_escape_name(output, &out)) return false;
  const LoopEngineParameters p = loop_engine_parameters(0);
  const std::string items[] = {"igesmesh", "-s", "-f", in, "-o", out, "-Z", "402", "-t",
                               fixed6(surface_input_settings.tolerance), "-rc",
                               surface_input_settings.recompute ? "-0i" : "-0a", "-R", fixed6(p.second), "-A",
                               fixed6(p.first), "-T", fixed6(p.tolerance), "-E", fixed6(p.longest_edge)};
  std::string t;
  for (const std::string& item : items) {
    t += item;
    t += '\n';
  }
  *text = std::move(t);
  return true;
}

int write_igesmesh_options(const std::filesystem::path& path, const std::string& input,
                           const std::string& output) {
  std::string text;
  if (!igesmesh_options_text(input, output, &text)) return 0;
  ReplacementFile file(path, ReplacementFile::kPrivate);
  if (!file.is_open() || !file.write(text.data(), text.size())) return 0;
  return file.commit(false) ? 1 : 0;
}
