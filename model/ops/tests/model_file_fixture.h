// A file test whose model library starts afresh: model lists, the mesh state,
// the model block and the file input set back before each test, the mesh
// kernel's state after it; files read into the model as File > Open does.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/tests/file_test_util.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/ops/model_init.h"

class ModelFileTest : public FileTest {
 protected:
  using FileTest::FileTest;

  void SetUp() override {
    FileTest::SetUp();
    model_init();
    mesh_state_reset();
    model_block_init();
    file_input_reset();
  }
  void TearDown() override {
    FileTest::TearDown();
    mesh_kernel_state_reset();
  }

  // The boxes shown for file p: none for an empty spec; else one, spec's
  // message (up to its first colon), the quoted path, then the rest of spec
  // ("M313:: M3053." stands for "M313 '<p>': M3053.").
  static void expect_file_boxes(const std::filesystem::path& p, const std::string& spec) {
    if (spec.empty()) {
      EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : g_boxes[0]);
      return;
    }
    const std::size_t colon = spec.find(':');
    EXPECT_EQ(g_boxes, std::vector<std::string>{spec.substr(0, colon) + " '" + p.string() + "'" +
                                                spec.substr(colon + 1)});
  }

  // processfile and merge, as File > Open (replace) or Insert does; false when
  // the file does not read. *current: the record to make current.
  static bool read_into_model(const std::filesystem::path& p, int replace,
                              int32_t** current = nullptr) {
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    if (!processfile(p, &result, &short_name, &base_name, &records)) return false;
    int32_t* r =
        merge_input_into_model(replace, result, nullptr, short_name, base_name, "", "", records);
    if (current) *current = r;
    return true;
  }
};
