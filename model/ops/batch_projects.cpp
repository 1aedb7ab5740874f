#include "model/ops/batch_projects.h"

#include "core/file_io.h"
#include "model/ops/igesmesh_options.h"

int triangulate_project_write(const std::filesystem::path& path, const std::string& output,
                              const std::string& input) {
  return write_igesmesh_options(path, input, output);
}

int repair_project_write(const std::filesystem::path& path, const std::string& output,
                         const std::string& input) {
  std::string in, out;
  if (!igesmesh_escape_name(input, &in) || !igesmesh_escape_name(output, &out)) return 0;
  // A binary STL read and written, repaired with the program's own defaults.
  std::string text;
  for (const std::string& item : {std::string("meshmend"), std::string("-f"), in, std::string("-o"), out,
                                  std::string("-Ob")}) {
    text += item;
    text += '\n';
  }
  ReplacementFile file(path, ReplacementFile::kPrivate);
  if (!file.is_open() || !file.write(text.data(), text.size())) return 0;
  return file.commit(false) ? 1 : 0;
}
