#include "model/ops/printer_handoff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "model/io/direct_output.h"
#include "model/io/file_input.h"
#include "model/io/file_output.h"
#include "model/io/input_merge.h"
#include "model/model_buffer.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/temp_files.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/tests/printer_test_util.h"

namespace model_ops_printer_handoff_test {

namespace fs = std::filesystem;

namespace {

// Run with RV_FAKE_PRINTER_LOG set, this test program is the fake printing
// program: it writes its arguments, one a line, and the size of the file
// it was given (or "missing") to the log, and ends with RV_FAKE_PRINTER_EXIT.
const bool g_fake_printer = [] {
  const char* log = std::getenv("RV_FAKE_PRINTER_LOG");
  if (!log) return false;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t end = all.find('\0', at);
    args.push_back(all.substr(at, end - at));
    at = end == std::string::npos ? all.size() : end + 1;
  }
  std::ofstream out(log);
  for (const std::string& a : args) out << a << '\n';
  std::error_code ec;
  const auto size = args.size() == 3 ? fs::file_size(args[2], ec) : 0;
  if (args.size() == 3 && !ec)
    out << "size " << size << '\n';
  else
    out << "missing\n";
  out.close();
  const char* code = std::getenv("RV_FAKE_PRINTER_EXIT");
  std::_Exit(code ? std::atoi(code) : 0);
}();

std::vector<fs::path> g_written;

int fake_writer(int32_t*, const fs::path& path) {
  g_written.push_back(path);
  std::ofstream(path, std::ios::binary) << "written";
  return 1;
}

int failing_writer(int32_t*, const fs::path&) { return 0; }

class PrinterHandoff : public ModelFileTest {
 protected:
  PrinterHandoff() : ModelFileTest("printer_handoff_test", {3, 276, 313, 315, 2089, 2773}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    ASSERT_TRUE(temp_dir_set(dir_));
    temp_ = get_temp_dir();
    printer_ = fs::read_symlink("/proc/self/exe");
    log_ = dir_ / "printer.log";
    ::setenv("RV_FAKE_PRINTER_LOG", log_.c_str(), 1);
    g_written.clear();
  }
  void TearDown() override {
    ::unsetenv("RV_FAKE_PRINTER_LOG");
    ::unsetenv("RV_FAKE_PRINTER_EXIT");
    printer_handoff_reset();
    model_release_meshes();
    model_state_reset();
    core_memory_reset();
    ModelFileTest::TearDown();
  }

  // The triangle model of a shared file, opened as File > Open does and named.
  int32_t* mesh_group(const char* name) {
    const char* data = std::getenv("RV_TEST_DATA");
    if (!data) return nullptr;
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    if (!processfile(fs::path(data) / "openscad/LetterBlock.stl", &result, &short_name,
                     &base_name, &records) ||
        !merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records))
      return nullptr;
    int32_t* found = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      if (rec_subtype(g) == ICKTXT) found = g;
      return !found;
    });
    if (found) set_record_name(found, name);
    return found;
  }

  std::vector<std::string> temp_files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(temp_)) out.push_back(e.path().filename().string());
    return out;
  }

  fs::path temp_, printer_, log_;
};

}  // namespace

TEST(PrinterFileStem, OnlySafeCharactersAndAtMost31) {
  struct Row {
    const char* name;
    const char* stem;
  };
  const Row rows[] = {
      {"Part A (repaired).stl", "Part_A"},
      {"../../x", "____"},
      {"a/b\\c:d", "a_b_c_d"},
      {"-rf x", "-rf_x"},
      {"v1.2.stl", "v1_2"},
      {"0123456789012345678901234567890", "0123456789012345678901234567890"},
      {"", ""},
  };
  for (const Row& r : rows) {
    std::vector<int32_t> g(128, 0);
    init_record(g.data(), NODE, GROUP);
    set_record_name(g.data(), r.name);
    EXPECT_EQ(printer_file_stem(g.data()), r.stem) << r.name;
  }
}

TEST_F(PrinterHandoff, QnrFileInThePrivateFolderGoesToTheProgramAndIsDeleted) {
  int32_t* g = mesh_group("Part A (repaired).stl");
  if (!g) GTEST_SKIP() << "RV_TEST_DATA not set";
  printer_handoff_writers().qnr = fake_writer;
  EXPECT_EQ(send_to_printer_program(printer_, "", kHandoffQnr, g), 1);
  const fs::path file = temp_ / "Part_A000.qnr";
  EXPECT_EQ(g_written, std::vector<fs::path>{file});
  EXPECT_EQ(file_lines(log_), (std::vector<std::string>{printer_.filename().string(), "", file.string(),
                                                       "size 7"}));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(PrinterHandoff, TheQnrWriterHandsTheGroupOver) {
  int32_t* g = mesh_group("part");
  if (!g) GTEST_SKIP() << "RV_TEST_DATA not set";
  const fs::path alone = dir_ / "alone.qnr";
  ASSERT_EQ(output_qnr_file(g, alone, kOutputCreator, OUT_DXF_CURRENT), 1);
  const auto size = fs::file_size(alone);
  EXPECT_EQ(send_to_printer_program(printer_, "", kHandoffQnr, g), 1);
  const fs::path file = temp_ / "part000.qnr";
  EXPECT_EQ(file_lines(log_), (std::vector<std::string>{printer_.filename().string(), "",
                                                       file.string(),
                                                       "size " + std::to_string(size)}));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(PrinterHandoff, NameWithFolderPartsStaysInTheFolder) {
  int32_t* g = mesh_group("../../x");
  if (!g) GTEST_SKIP() << "RV_TEST_DATA not set";
  printer_handoff_writers().qnr = fake_writer;
  EXPECT_EQ(send_to_printer_program(printer_, "", kHandoffQnr, g), 1);
  ASSERT_EQ(g_written.size(), 1u);
  EXPECT_EQ(g_written[0], temp_ / "____000.qnr");
  EXPECT_EQ(file_lines(log_).at(2), g_written[0].string());
  EXPECT_FALSE(fs::exists(g_written[0]));
  EXPECT_EQ(std::vector<std::string>{"printer.log"}, [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "cat" && e.path() != temp_) out.push_back(e.path().filename().string());
    return out;
  }());
}

TEST_F(PrinterHandoff, StlGoesWithTheOptionText) {
  int32_t* g = mesh_group("part");
  if (!g) GTEST_SKIP() << "RV_TEST_DATA not set";
  const uint32_t triangles = mesh_context_from_handle(get_record_word26_ptr(g))->tri_count;
  EXPECT_EQ(send_to_printer_program(printer_, "-p", 5, g), 1);
  const fs::path file = temp_ / "part000.stl";
  EXPECT_EQ(file_lines(log_), (std::vector<std::string>{printer_.filename().string(), "-p",
                                                       file.string(),
                                                       "size " + std::to_string(84 + 50 * triangles)}));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PrinterHandoff, SliceGroupsOfAtLeast20LayersGoAsSlc) {
  printer_handoff_writers().slc = fake_writer;
  int32_t* few = slice_group(19);
  ASSERT_NE(few, nullptr);
  EXPECT_EQ(send_to_printer_program(printer_, "", kHandoffQnr, few), 0);
  EXPECT_TRUE(g_written.empty());
  EXPECT_FALSE(fs::exists(log_));

  int32_t* many = slice_group(25);
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(send_to_printer_program(printer_, "", kHandoffQnr, many), 1);
  const fs::path file = temp_ / "slices000.slc";
  EXPECT_EQ(g_written, std::vector<fs::path>{file});
  EXPECT_EQ(file_lines(log_).at(2), file.string());
  EXPECT_FALSE(fs::exists(file));
}

// A write that fails is shown and starts nothing; so does the slice writer
// that is not there yet.
TEST_F(PrinterHandoff, FailedWriteRunsNothing) {
  int32_t* g = mesh_group("part");
  if (!g) GTEST_SKIP() << "RV_TEST_DATA not set";
  printer_handoff_writers().qnr = failing_writer;
  EXPECT_EQ(send_to_printer_program(printer_, "", kHandoffQnr, g), 1);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes.back(), "Error saving file '" + (temp_ / "part000.qnr").string() + "'");
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_FALSE(fs::exists(temp_ / "part000.qnr"));

  g_boxes.clear();
  EXPECT_EQ(send_to_printer_program(printer_, "", kHandoffQnr, slice_group(20)), 1);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0], "Writing slice files is not available.");
  EXPECT_EQ(g_boxes[1], "Error saving file '" + (temp_ / "slices000.slc").string() + "'");
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(PrinterHandoff, ProgramFailureIsShownAndTheFileStillGoes) {
  int32_t* g = mesh_group("part");
  if (!g) GTEST_SKIP() << "RV_TEST_DATA not set";
  printer_handoff_writers().qnr = fake_writer;
  ::setenv("RV_FAKE_PRINTER_EXIT", "3", 1);
  EXPECT_EQ(send_to_printer_program(printer_, "", kHandoffQnr, g), 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("The process was aborted"), std::string::npos) << g_boxes[0];
  EXPECT_TRUE(temp_files().empty());

  g_boxes.clear();
  EXPECT_EQ(printer_program_argv("/nonexistent/Printer.exe", "", temp_ / "x.qnr"), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
}

TEST_F(PrinterHandoff, OnlyGroupsAreSent) {
  int32_t* g = mesh_group("part");
  if (!g) GTEST_SKIP() << "RV_TEST_DATA not set";
  EXPECT_EQ(send_to_printer_program(printer_, "", 5, model_buffer), 0);
  EXPECT_EQ(send_to_printer_program(printer_, "", 5, g + rec_headlen(g)), 0);
  EXPECT_EQ(send_to_printer_program(printer_, "", 5, nullptr), 0);
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_TRUE(temp_files().empty());
}

}  // namespace model_ops_printer_handoff_test
