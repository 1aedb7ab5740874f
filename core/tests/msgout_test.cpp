#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/msgcat.h"
#include "core/msgout.h"
#include "core/shell.h"

namespace core_msgout_test {

namespace {

std::vector<std::string> g_boxes;
std::vector<std::pair<MessageKind, std::string>> g_output;
std::vector<QueryField> g_fields;
bool g_with_cancel = true;
int record_box(const char* text) {
  g_boxes.emplace_back(text ? text : "(null)");
  return 1;
}
int record_status(const char* text) {
  g_boxes.emplace_back(text);
  return 7;
}
void record_output(MessageKind kind, const char* text) { g_output.emplace_back(kind, text); }
int pick_first(std::vector<QueryField>& fields, bool with_cancel) {
  g_fields = fields;
  g_with_cancel = with_cancel;
  for (QueryField& f : fields)
    if (f.kind == 2) f.int_value = 1;
  return 1;
}

class MsgOut : public ::testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    g_output.clear();
    g_fields.clear();
    ShellServices s = shell_services_headless();
    s.message_output = record_output;
    s.msg_box_warn = record_box;
    s.msg_box_ok = record_box;
    s.set_status_text = record_status;
    s.run_query = pick_first;
    shell_services_install(s);
    msgout_reset();
  }
  void TearDown() override {
    core_state_reset();
  }
};

// A catalogue in a temporary folder: texts by (number, language).
class Catalogue {
 public:
  explicit Catalogue(const std::map<std::pair<int, int>, std::string>& texts) {
    dir_ = std::filesystem::temp_directory_path() /
           ("msgout_test_" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(dir_);
    std::vector<int32_t> index(1 + 10001 * 20, -1);
    index[0] = 1;
    std::string strings;
    for (const auto& [key, text] : texts) {
      const std::size_t at = 1 + static_cast<std::size_t>(key.first) * 20 + key.second * 2;
      index[at] = static_cast<int32_t>(strings.size());
      index[at + 1] = static_cast<int32_t>(text.size());
      strings += text;
    }
    std::ofstream(dir_ / "msg.str", std::ios::binary) << strings;
    std::ofstream(dir_ / "msg.inx", std::ios::binary)
        .write(reinterpret_cast<const char*>(index.data()), index.size() * 4);
    ::setenv("RV_MSGDIR", dir_.c_str(), 1);
    open_ = open_msg_catalogue(nullptr) == 1;
  }
  ~Catalogue() {
    close_msg_catalogue();
    ::unsetenv("RV_MSGDIR");
    std::filesystem::remove_all(dir_);
    msg_current_language = 2;
  }
  bool open() const { return open_; }

 private:
  std::filesystem::path dir_;
  bool open_ = false;
};

}  // namespace

TEST_F(MsgOut, FatalStopContinuesWithTheFirstChoice) {
  model_buffer = init_model_arena(16);
  EXPECT_EQ(fatal_internal_error(1183), 1);
  ASSERT_EQ(g_fields.size(), 1u);
  EXPECT_EQ(g_fields[0].msg, 1663);
  EXPECT_EQ(g_fields[0].kind, 2);
  EXPECT_EQ(g_fields[0].int_value, 0);  // the second choice is preselected
  EXPECT_FALSE(g_with_cancel);
  EXPECT_NE(model_buffer, nullptr);  // nothing freed
  EXPECT_EQ(fatal_memory_fault(5), 1);
  EXPECT_EQ(fatal_error_text("broken"), 1);
}

TEST_F(MsgOut, FatalStopEndsWithANonZeroCodeWhenNotContinued) {
  model_buffer = init_model_arena(16);
  using Fatal = int (*)();
  const Fatal stops[] = {[] { return fatal_internal_error(1184); },
                         [] { return fatal_memory_fault(1); },
                         [] { return fatal_error_text("x"); }};
  for (Fatal stop : stops) {
    EXPECT_EXIT(
        {
          shell_services_reset();  // headless: OK with the preset answer
          stop();
        },
        testing::ExitedWithCode(kFatalExitCode), "");
  }
}

TEST_F(MsgOut, ShowMessageWithoutTextShowsAnEmptyBox) {
  EXPECT_EQ(show_message(9999), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "");
  EXPECT_EQ(message_text(), "");
}

TEST_F(MsgOut, ShowMessageFromCatalogue) {
  const std::string long_text(500, 'x');
  Catalogue cat({{{100, 2}, "english text"},
                 {{100, 3}, ""},
                 {{101, 3}, "error in file"},
                 {{102, 2}, long_text},
                 {{2089, 2}, "report " + long_text},
                 {{2091, 2}, "fault text"}});
  if (!cat.open()) GTEST_SKIP() << "message catalogue reader not available";
  msg_current_language = 3;
  struct Case {
    int msg;
    std::string shown;
  };
  const Case cases[] = {{100, "English text"},
                        {101, "Error in file"},
                        {102, "X" + std::string(kMessageTextMax - 1, 'x')},
                        {103, ""}};
  for (const Case& c : cases) {
    g_boxes.clear();
    show_message(c.msg);
    ASSERT_EQ(g_boxes.size(), 1u) << c.msg;
    EXPECT_EQ(g_boxes[0], c.shown) << c.msg;
    EXPECT_EQ(message_text(), c.shown) << c.msg;
  }
  report_error_code(17);
  EXPECT_EQ(error_text().size(), kErrorTextMax);
  EXPECT_EQ(error_text().substr(0, 7), "report ");

  // The fault text is appended; the buffer never grows past its size.
  msgout_reset();
  g_boxes.clear();
  for (int i = 0; i < 30; ++i) fatal_memory_fault(i);
  EXPECT_EQ(message_text().size(), kMessageTextMax);
  EXPECT_EQ(message_text().substr(0, 20), "fault textfault text");
  EXPECT_TRUE(g_boxes.empty());
}

// A file's box: the message without its stop, the whole path in quotes, the
// reason when there is one.
TEST_F(MsgOut, FileMessageNamesTheFileAndTheReason) {
  Catalogue cat({{{110, 2}, "Cannot open the file."}, {{313, 2}, "cannot read the file"}});
  if (!cat.open()) GTEST_SKIP() << "message catalogue reader not available";
  const std::string long_path = "/tmp/" + std::string(300, 'd') + "/model.stl";
  struct Case {
    int msg;
    std::string path, reason, shown;
  };
  const Case cases[] = {
      {110, "/tmp/a.stl", "No such file or directory",
       "Cannot open the file '/tmp/a.stl': No such file or directory."},
      {313, "/tmp/b.stl", "truncated after facet 12", "Cannot read the file '/tmp/b.stl': truncated after facet 12."},
      {313, "/tmp/c.rv", "", "Cannot read the file '/tmp/c.rv'."},
      {313, long_path, "empty file", "Cannot read the file '" + long_path + "': empty file."},
  };
  for (const Case& c : cases) {
    g_boxes.clear();
    EXPECT_EQ(show_file_message(c.msg, c.path, c.reason), 0);
    ASSERT_EQ(g_boxes.size(), 1u) << c.shown;
    EXPECT_EQ(g_boxes[0], c.shown);
    EXPECT_EQ(message_text(), c.shown.substr(0, kMessageTextMax));
  }
}

TEST_F(MsgOut, SystemErrorTextAndBoxes) {
  errno = ENOSPC;
  EXPECT_EQ(copy_system_error_text(), 1);
  EXPECT_EQ(message_text(), std::strerror(ENOSPC));
  errno = 0;
  EXPECT_EQ(copy_system_error_text(), 0);
  EXPECT_EQ(show_text_box("hello"), 1);
  using Status = int (*)(const char*);
  for (Status s : {status_text_a, status_text_b, status_text_c, status_text_d, status_text_e})
    EXPECT_EQ(s("status"), 7);
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"hello", "status", "status", "status", "status", "status"}));
}

TEST_F(MsgOut, NameFunctions) {
  struct Case {
    const char* name;
    const char* stripped;  // strip_extension
    const char* after;     // cut_after_last_dot
    const char* first;     // cut_at_first_dot
  };
  const Case cases[] = {
      {"model.v1.rv", "model.v1", "model.v1.", "model"},
      {".hidden", "", ".hidden", ""},
      {"plain", "plain", "plain", "plain"},
      {"a.", "a", "a.", "a"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    char a[32], b[32], d[32];
    std::strcpy(a, c.name);
    std::strcpy(b, c.name);
    std::strcpy(d, c.name);
    char* cut = strip_extension(a);
    EXPECT_STREQ(a, c.stripped) << c.name;
    EXPECT_EQ(cut == nullptr, std::strchr(c.name, '.') == nullptr) << c.name;
    cut_after_last_dot(b, nullptr);
    EXPECT_STREQ(b, c.after) << c.name;
    cut_at_first_dot(d);
    EXPECT_STREQ(d, c.first) << c.name;
  }
  char name[] = "x.y.z";
  EXPECT_EQ(cut_after_last_dot(name, "unused"), name + 3);
  char dotfirst[] = ".abc";
  EXPECT_EQ(cut_after_last_dot(dotfirst), dotfirst);
  EXPECT_EQ(strip_extension(nullptr), nullptr);
  cut_at_first_dot(nullptr);
}

TEST_F(MsgOut, CompareCopyAndSkip) {
  EXPECT_EQ(str_equal("abc", "abc"), 1);
  EXPECT_EQ(str_equal("abc", "abd"), 0);
  EXPECT_EQ(str_equal_n("abcx", "abcy", 3), 1);
  EXPECT_EQ(str_equal_n("abcx", "abcy", 4), 0);
  EXPECT_EQ(str_equal_n("ab", "ab", 10), 1);
  EXPECT_EQ(str_equal_n("ab", "abc", 10), 0);
  EXPECT_EQ(str_equal_n("x", "y", 0), 1);

  char buf[32] = "start";
  str_copy(buf, nullptr);
  EXPECT_STREQ(buf, "start");
  str_append(buf, "-end");
  str_append(buf, nullptr);
  EXPECT_STREQ(buf, "start-end");
  str_copy(buf, "new");
  EXPECT_STREQ(buf, "new");

  struct Case {
    const char* text;
    const char* word;   // skip_to_next_word
    const char* under;  // skip_past_underscores
  };
  const Case cases[] = {{"one   two three", "two three", ""},
                        {"a__b_c", "", "b_c"},
                        {"none", "", ""},
                        {"", "", ""}};
  for (const Case& c : cases) {
    EXPECT_STREQ(skip_to_next_word(c.text), c.word) << c.text;
    EXPECT_STREQ(skip_past_underscores(c.text), c.under) << c.text;
  }
  EXPECT_EQ(skip_to_next_word(static_cast<const char*>(nullptr)), nullptr);
}

TEST_F(MsgOut, ReportsAndComposedMessagesReachTheShell) {
  Catalogue cat({{{2089, 2}, "An error occurred. Error number:"},
                 {{2089, 1}, "Tapahtui virhe. Virheen numero:"},
                 {{313, 2}, "Cannot read the file."},
                 {{2091, 2}, "Internal program error."},
                 {{1157, 2}, "File or folder not found:"},
                 {{3046, 2}, "Reading the model file..."},
                 {{110, 2}, "Cannot open the file."}});
  if (!cat.open()) GTEST_SKIP() << "message catalogue reader not available";
  using K = MessageKind;
  EXPECT_EQ(report_error_code(313), 0);
  EXPECT_EQ(report_error_code(17), 0);  // a code without a text of its own
  EXPECT_EQ(report_error_text("disk gone"), 0);
  message_begin_hook(1157);
  message_text_hook("/tmp/x.rv");
  message_end_hook();
  message_text_hook("POLYHD");  // pieces without a beginning still arrive
  message_number_hook(12);
  message_end_hook();
  message_end_hook();  // nothing open: nothing more
  message_hook_a(110);
  message_hook_f(5);
  message_hook_e();
  model_buffer = init_model_arena(16);
  EXPECT_EQ(fatal_internal_error(1183), 1);
  msg_current_language = 1;
  report_error_code(313);  // Finnish opening, the code's text falls back to English
  msg_current_language = 2;
  const std::vector<std::pair<K, std::string>> expected = {
      {K::kError, "An error occurred. Error number: 313: Cannot read the file."},
      {K::kError, "An error occurred. Error number: 17"},
      {K::kError, "disk gone"},
      {K::kMessage, "File or folder not found: /tmp/x.rv"},
      {K::kMessage, "POLYHD 12"},
      {K::kNote, "Cannot open the file."},
      {K::kNote, "5"},
      {K::kError, "Internal program error. 1183"},
      {K::kError, "Tapahtui virhe. Virheen numero: 313: Cannot read the file."}};
  EXPECT_EQ(g_output, expected);
  EXPECT_TRUE(g_boxes.empty());  // reports are no boxes
  set_status_message(3046);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Reading the model file..."});
}

TEST_F(MsgOut, HeadlessOutputGoesToTheErrorStream) {
  shell_services_reset();
  testing::internal::CaptureStderr();
  report_error_text("cannot do it");
  message_text_hook("piece");
  message_number_hook(3);
  message_end_hook(1004);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot do it\npiece 3\n");
}

}  // namespace core_msgout_test
