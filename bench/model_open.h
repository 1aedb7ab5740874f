// A model file opened into the model as File > Open does, for the bench
// programs that run model commands.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/model_list.h"

// The mesh contexts of the opened model's triangle groups go with it when
// the run ends, as they go when the program closes the document.
struct OpenedModel {
  OpenedModel() = default;
  OpenedModel(const OpenedModel&) = delete;
  OpenedModel& operator=(const OpenedModel&) = delete;
  ~OpenedModel() { model_release_meshes(); }
};

// False after "WHO: cannot open FILE" on the error stream.
inline bool open_model(const std::filesystem::path& file, const char* who) {
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (processfile(file, &result, &short_name, &base_name, &records) &&
      merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records))
    return true;
  std::fprintf(stderr, "%s: cannot open %s\n", who, file.c_str());
  return false;
}
