// A fresh model store for the model library's tests: empty buffers, the
// libraries' hooks installed, no model list.
#pragma once

#include <gtest/gtest.h>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "model/model_buffer.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"

class ModelStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_memory_reset();
    model_init();
    model_block_init();
    model_list_reset();
  }
  void TearDown() override {
    model_list_reset();
    core_memory_reset();
    core_hooks_reset();
  }
};
