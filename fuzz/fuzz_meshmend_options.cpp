// Arbitrary argument vectors to the repair tool's option handling: the input
// is split at its zero bytes into arguments (at most 64) after the tool name,
// and a run is set up, parsed, checked and freed as a driver does it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/repair/repair_job.h"
#include "mesh/repair/repair_options.h"
#include "mesh/repair/repair_run.h"
#include "mesh/tool_messages.h"

namespace {

// The tool's messages would flood the fuzzer's output: they go nowhere (the
// sanitizers and the fuzzer write to the error stream's descriptor itself).
const bool kQuiet = [] {
  if (std::FILE* null = std::fopen("/dev/null", "w")) stderr = null;
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kQuiet;
  std::vector<std::string> words = {"meshmend"};
  std::string word;
  for (size_t i = 0; i < size && words.size() < 65; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (!word.empty() && words.size() < 65) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  mesh_state_reset();
  mesh_kernel_state_reset();
  tool_message_state_reset();
  repair_job_state_reset();
  MeshContext* ctx = nullptr;
  if (meshmend_setup(1, &ctx)) {
    if (meshmend_parse_options(static_cast<int>(words.size()), argv.data(), &repair_options()))
      meshmend_check_options();
  }
  meshmend_context_free(ctx);
  return 0;
}
