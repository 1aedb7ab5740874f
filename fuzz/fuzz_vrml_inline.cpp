// libFuzzer target: arbitrary bytes as a .wrl file imported as File > Open
// imports it, in a folder that also holds a few fixed VRML files for its
// Inline nodes to reach: a shape, a file inlining it twice, a VRML 1.0 file
// with a WWWInline, a file inlining the input back, one inlining itself and a
// chain of files each inlining the next twice. The expansion budget is cut
// down so that inputs past it are refused as quickly as the sanitizers allow.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/folder_file.h"
#include "fuzz/fuzz_util.h"
#include "fuzz/vrml_file_open.h"
#include "vrml/vrml_expansion.h"

namespace {

fuzz::FolderFile g_file;

constexpr int kChainFiles = 30;
constexpr const char* kV2 = "#VRML V2.0 utf8\n";
constexpr const char* kShape =
    "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0, 1 1 0] } "
    "coordIndex [0 1 2 -1 1 3 2 -1] } }\n";

std::string inline_of(const std::string& name) { return "Inline { url \"" + name + "\" }\n"; }

bool write(const std::string& name, const std::string& text) {
  std::ofstream out(g_file.folder() / name, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

bool write_fixed_files() {
  bool ok = write("shape.wrl", std::string(kV2) + "DEF S " + kShape + "Transform { translation 2 0 0 children [ USE S ] }\n");
  ok = ok && write("twice.wrl", std::string(kV2) + inline_of("shape.wrl") + inline_of("shape.wrl"));
  ok = ok && write("v1.wrl", "#VRML V1.0 ascii\nSeparator { Coordinate3 { point [0 0 0, 1 0 0, 0 1 0] } "
                             "IndexedFaceSet { coordIndex [0 1 2 -1] } WWWInline { name \"shape.wrl\" } }\n");
  ok = ok && write("back.wrl", std::string(kV2) + inline_of("input.wrl"));
  ok = ok && write("self.wrl", std::string(kV2) + inline_of("self.wrl") + kShape);
  for (int k = 0; ok && k < kChainFiles; ++k) {
    const std::string next = k + 1 < kChainFiles ? "chain-" + std::to_string(k + 1) + ".wrl" : "shape.wrl";
    ok = write("chain-" + std::to_string(k) + ".wrl", std::string(kV2) + inline_of(next) + inline_of(next));
  }
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_file_target();
  if (!g_file.create("fuzz_vrml_inline", "input.wrl") || !write_fixed_files()) return 1;
  vrml_triangle_budget = 100000;
  vrml_node_budget = 200000;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_file.fill(data, size)) return 0;
  fuzz::open_vrml_file(g_file.path());
  return 0;
}
