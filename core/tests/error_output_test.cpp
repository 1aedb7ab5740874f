// An error travels from a file that cannot be opened to the user: with the
// headless shell and the program's own catalogue its text reaches stderr.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/native_file.h"
#include "core/shell.h"

namespace core_error_output_test {

namespace {

int g_language = 1033;
int language_id() { return g_language; }

class ErrorOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("RV_MSGDIR", RV_MSG_DIR, 1);
    ASSERT_EQ(open_msg_catalogue(nullptr), 1);
    shell_services_reset();
  }
  void TearDown() override {
    g_language = 1033;
    core_state_reset();
    ::unsetenv("RV_MSGDIR");
    core_state_reset();
  }
};

const std::filesystem::path kMissing = "/nonexistent/folder/model.rv";

}  // namespace

TEST_F(ErrorOutput, NativeFileThatCannotBeOpenedTellsTheUser) {
  testing::internal::CaptureStderr();
  const std::size_t words = read_native_model_file(kMissing);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(words, 0u);
  EXPECT_EQ(err, "An error occurred. Error number: 313: Cannot read the file.\n");
}

TEST_F(ErrorOutput, InTheInterfaceLanguage) {
  ShellServices s = shell_services_headless();
  s.interface_language_id = language_id;
  shell_services_install(s);
  g_language = 1035;  // Finnish
  ASSERT_EQ(select_msg_language(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_native_model_file(kMissing), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Tapahtui virhe. Virheen numero: 313: Tiedostoa ei voi lukea.\n");
}

}  // namespace core_error_output_test
