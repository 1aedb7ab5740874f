// The guard of the tools' mains: what escapes a tool's body ends the run
// with one line naming the tool and exit status 1.
#include "tools/tool_main.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools_tool_main_test {

namespace {

int g_throw = 0;

int body(int argc, char**) {
  switch (g_throw) {
    case 1: throw std::bad_alloc();
    case 2: throw std::runtime_error("the grid is too large");
    case 3: throw UtilError(0x30081);
    case 4: throw 7;
    case 5: {
      // A size the library refuses.
      std::vector<double> v;
      v.resize(static_cast<std::size_t>(argc) << 60);
      return 0;
    }
    default: return argc;
  }
}

}  // namespace

TEST(ToolMain, WhatEscapesTheBodyIsOneLineAndExitOne) {
  struct Case {
    int what;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {0, 3, ""},
      {1, 1, "meshtest: out of memory\n"},
      {2, 1, "meshtest: the grid is too large\n"},
      {3, 1, "meshtest: numeric library error 0x30081\n"},
      {4, 1, "meshtest: unexpected failure\n"},
      {5, 1, "meshtest: "},
  };
  char name[] = "meshtest";
  char* argv[] = {name, name, name, nullptr};
  for (const Case& c : cases) {
    g_throw = c.what;
    testing::internal::CaptureStderr();
    const int status = tool_main("meshtest", 3, argv, body);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.what;
    if (c.what == 5)
      EXPECT_EQ(err.rfind(c.says, 0), 0u) << err;
    else
      EXPECT_EQ(err, c.says) << c.what;
  }
}

}  // namespace tools_tool_main_test
