// A file test whose model library starts afresh: model lists, the mesh state,
// the model block and the file input set back before each test, the mesh
// kernel's state after it; files read into the model as File > Open does.
#pragma once

#include <filesystem>
#include <string>

#include "core/alloc.h"
#include "core/tests/file_test_util.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "model/file_input.h"
#include "model/input_merge.h"
#include "model/model_init.h"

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
