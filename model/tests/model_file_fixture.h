// A file test whose model library starts afresh: model lists, the mesh state,
// the model block and the file input set back before each test, the mesh
// kernel's state after it.
#pragma once

#include "core/alloc.h"
#include "core/tests/file_test_util.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "model/file_input.h"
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
};
