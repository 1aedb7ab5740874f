#include "commands/printer_commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/language.h"
#include "app/macros.h"
#include "app/menus.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "formats/qnr_writer.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/op_history.h"
#include "model/ops/printer_handoff.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/tests/printer_test_util.h"
#include "view/display_values.h"

namespace commands_printer_commands_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_oks;
std::vector<std::string> g_failures;
std::vector<std::string> g_written;
int g_modified = -1;
int g_closes = 0;
int g_display_during_write[2] = {-1, -1};
QnrWriteOptions g_options_during_write;

int fake_qnr(int32_t*, const fs::path& path) {
  g_written.push_back(path.string());
  const DisplayValues& d = display_values();
  g_display_during_write[0] = d.show_texture_images;
  g_display_during_write[1] = d.stl_colours[0];
  g_options_during_write = qnr_write_options();
  std::ofstream(path, std::ios::binary) << "qnr";
  return 1;
}

class PrinterCommands : public ModelFileTest {
 protected:
  PrinterCommands() : ModelFileTest("printer_commands_test", {3, 276, 313, 315, 2089, 2773}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = [](const char* t) {
      g_oks.emplace_back(t);
      return 1;
    };
    s.msg_box_warn = s.msg_box_ok;
  }
  void SetUp() override {
    ModelFileTest::SetUp();
    install_language_services();
    ASSERT_TRUE(temp_dir_set(dir_));
    temp_ = get_temp_dir();
    log_ = dir_ / "printer.log";
    ::setenv("RV_FAKE_PRINTER_LOG", log_.c_str(), 1);
    // The fake printing program logs its name, its two arguments and whether
    // the file was there.
    printer_ = dir_ / "fake_printer.sh";
    std::ofstream(printer_) << "#!/bin/sh\n"
                               "{ basename \"$0\"; printf '%s\\n' \"$1\" \"$2\";\n"
                               "  if [ -f \"$2\" ]; then echo present; else echo missing; fi; }"
                               " > \"$RV_FAKE_PRINTER_LOG\"\n";
    fs::permissions(printer_, fs::perms::owner_all);
    document_services_reset();
    document_services().set_modified_flag = [](int m) { g_modified = m; };
    printer_return_services().show_failure = [](const std::string& t) { g_failures.push_back(t); };
    printer_return_services().close_main_window = [] { ++g_closes; };
    g_oks.clear();
    g_failures.clear();
    g_written.clear();
    g_modified = -1;
    g_closes = 0;
  }
  void TearDown() override {
    ::unsetenv("RV_FAKE_PRINTER_LOG");
    selection_clear();
    model_list_free();
    current_node = nullptr;
    macro_recording = 0;
    printer_handoff_reset();
    printer_return_services_reset();
    qnr_write_options() = QnrWriteOptions{};
    document_services_reset();
    display_values() = DisplayValues{};
    for (std::string* p : {&ObjetStudioExePath, &OrvasetExePath, &DesignPrintExePath,
                           &StratasysInstallDir, &StratasysCatalystDir})
      p->clear();
    free_loaded_models();
    model_state_reset();
    edition_reset();
    ModelFileTest::TearDown();
  }

  // The Faceted menu built for the command line, with every printing program
  // at path in the profile.
  void start(const std::string& tail, const fs::path& program) {
    const ParsedCommandLine parsed = parse_command_tail("MorvelPro", tail);
    g_edition = parsed.edition;
    Menu bar;
    BuildFacetedMenu(bar, 0, current_menu_edition(),
                     [program](const std::string&, const std::string& value) {
                       // Folder values get the program's name appended: give the folder.
                       return value.find("Folder") != std::string::npos
                                  ? program.parent_path().string()
                                  : program.string();
                     });
  }

  // The shared model opened and its group named, selected and current.
  int32_t* open_group(const char* name) {
    const char* data = std::getenv("RV_TEST_DATA");
    if (!data || !read_into_model(fs::path(data) / "openscad/LetterBlock.stl", 1)) return nullptr;
    int32_t* g = icktxt_groups().at(0);
    set_record_name(g, name);
    select(g);
    return g;
  }
  void select(int32_t* rec) {
    selection_clear();
    model_list_free();
    head_ = model_node_create(model_buffer, "ROOT");
    model_node_link(head_, nullptr);
    ModelNode* n = model_node_create(rec, get_record_name(rec));
    model_node_link(n, head_);
    selection_add(n);
    current_node = n;
  }

  fs::path temp_, log_, printer_;
  ModelNode* head_ = nullptr;
};

}  // namespace

TEST_F(PrinterCommands, ObjetStudioInEdition4GetsTheGroupAsStlAndTheFileGoes) {
  start("-i", printer_);
  EXPECT_EQ(ObjetStudioExePath, printer_.string());
  if (!open_group("my part (2).stl")) GTEST_SKIP() << "RV_TEST_DATA not set";
  EXPECT_TRUE(UpdatePlatformCommand(ID_PLATFORM_OBJETSTUDIO));
  OnPlatformObjetstudio();
  const fs::path file = temp_ / "my_part000.stl";
  EXPECT_EQ(file_lines(log_),
            (std::vector<std::string>{"fake_printer.sh", "-p", file.string(), "present"}));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(g_oks.empty()) << ::testing::PrintToString(g_oks);
  EXPECT_EQ(g_modified, -1);  // the model is untouched
}

TEST_F(PrinterCommands, SliceGroupsGoAsSlcFromTwentyRecords) {
  start("-i", printer_);
  printer_handoff_writers().slc = fake_qnr;
  select(slice_group(19));
  OnPlatformInsight();
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_TRUE(g_written.empty());

  select(slice_group(20));
  OnPlatformInsight();
  const fs::path file = temp_ / "slices000.slc";
  EXPECT_EQ(g_written, std::vector<std::string>{file.string()});
  EXPECT_EQ(file_lines(log_), (std::vector<std::string>{"fake_printer.sh", "", file.string(), "present"}));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PrinterCommands, AFailedWriteShows40530AndStartsNothing) {
  start("-i", printer_);
  if (!open_group("part")) GTEST_SKIP() << "RV_TEST_DATA not set";
  printer_handoff_writers().qnr = [](int32_t*, const fs::path&) { return 0; };
  fs::copy_file(printer_, dir_ / "DESIGNprint");
  OnPlatformContex();
  ASSERT_FALSE(g_oks.empty());
  EXPECT_EQ(g_oks.back(), "Error saving file '" + (temp_ / "part000.qnr").string() + "'");
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_FALSE(fs::exists(temp_ / "part000.qnr"));
}

TEST_F(PrinterCommands, WhenTheCommandsAreEnabled) {
  // Editions 1 to 3 never read the profile.
  for (const char* tail : {"-v", "-r", ""}) {
    start(tail, printer_);
    EXPECT_TRUE(OrvasetExePath.empty()) << tail;
  }
  start("-i", printer_);
  if (!open_group("part")) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (int id : {ID_PLATFORM_OBJETSTUDIO, ID_PLATFORM_CATALYST, ID_PLATFORM_INSIGHT})
    EXPECT_TRUE(UpdatePlatformCommand(id)) << id;
  // Folder entries name the program in that folder, which does not exist here.
  EXPECT_EQ(OrvasetExePath, (dir_ / "Orvaset").string());
  EXPECT_FALSE(UpdatePlatformCommand(ID_PLATFORM_ORVASET));
  fs::copy_file(printer_, dir_ / "Orvaset");
  EXPECT_TRUE(UpdatePlatformCommand(ID_PLATFORM_ORVASET));
  fs::permissions(dir_ / "Orvaset", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(UpdatePlatformCommand(ID_PLATFORM_ORVASET));  // not executable
  fs::remove(dir_ / "Orvaset");
  fs::create_directory(dir_ / "Orvaset");
  EXPECT_FALSE(UpdatePlatformCommand(ID_PLATFORM_ORVASET));  // a folder

  macro_recording = 1;
  EXPECT_FALSE(UpdatePlatformCommand(ID_PLATFORM_OBJETSTUDIO));
  macro_recording = 0;
  selection_add(head_);
  EXPECT_FALSE(UpdatePlatformCommand(ID_PLATFORM_OBJETSTUDIO));  // two items selected
  selection_clear();
  EXPECT_TRUE(UpdatePlatformCommand(ID_PLATFORM_OBJETSTUDIO));  // current, nothing selected
  OnPlatformObjetstudio();                                       // and does nothing
  EXPECT_FALSE(fs::exists(log_));
  current_node = nullptr;
  EXPECT_FALSE(UpdatePlatformCommand(ID_PLATFORM_OBJETSTUDIO));
}

// What the printing program received (any thread of this process may take
// the signal).
volatile sig_atomic_t g_usr1_value = -1;
volatile sig_atomic_t g_usr1_pid = 0;
volatile sig_atomic_t g_usr1_code = 0;

void on_usr1(int, siginfo_t* info, void*) {
  g_usr1_value = info->si_value.sival_int;
  g_usr1_code = info->si_code;
  g_usr1_pid = info->si_pid;
}

// The runs of the test below: -zf runs to the end of the line, so -z2 comes
// before it.
struct OrvasetRun {
  const char* extra;
  bool real_writer;
};
constexpr OrvasetRun kOrvasetRuns[] = {{"", true}, {"", false}, {"-z2 ", false}};
constexpr const char* kOrvasetChild = "RV_ORVASET_CHILD=";
constexpr const char* kOrvasetTail = "RV_ORVASET_TAIL=";

// This test process is the printing program: a child started as
// "MorvelPro -zp<our pid> -zi7 -zfmy$$$part.qnr" runs Update in Orvaset,
// first with the real QNR writer, then with a double that notes what the
// writer was told (also under -z2). The child is this test binary started
// afresh on this test, not a bare fork: a fork of a process with worker
// threads may inherit a lock that nobody will release.
TEST_F(PrinterCommands, UpdateInOrvasetWritesTheFileAndTellsTheParent) {
  int32_t* g = open_group("part");
  if (!g) GTEST_SKIP() << "RV_TEST_DATA not set";
  if (const char* child_run = std::getenv("RV_ORVASET_CHILD")) {
    // The child side, in the folder the parent chose.
    const OrvasetRun& run = kOrvasetRuns[std::atoi(child_run)];
    if (!run.real_writer) printer_handoff_writers().qnr_model = fake_qnr;
    const char* tail = std::getenv("RV_ORVASET_TAIL");
    const ParsedCommandLine parsed = parse_command_tail("MorvelPro", tail ? tail : "");
    g_switches = parsed.switches;
    const CallerValues& caller = parsed.caller;
    const QnrWriteOptions& o = g_options_during_write;
    bool ok = UpdateOrvasetExport(caller) && ReturnToPrintingProgram(caller) == 1 &&
              g_closes == 1 && g_modified == 0 && g_failures.empty() &&
              qnr_write_options().writing_back == 0;
    if (!run.real_writer)
      ok = ok && g_display_during_write[0] == 1 && g_display_during_write[1] == 1 &&
           o.writing_back == 1 && o.with_textures == 1 && o.with_colours == 1 &&
           o.return_protocol == (*run.extra ? 1 : 0);
    fs::remove_all(dir_);
    std::_Exit(ok ? 0 : 1);
  }
  const uint32_t triangles = context_of(g)->tri_count;
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  struct sigaction on {}, old {};
  on.sa_sigaction = on_usr1;
  on.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&on.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &on, &old), 0);
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=PrinterCommands.UpdateInOrvasetWritesTheFileAndTellsTheParent";
  for (int i = 0; i < 3; ++i) {
    const OrvasetRun& run = kOrvasetRuns[i];
    SCOPED_TRACE(std::string(run.extra) + (run.real_writer ? "real writer" : "double"));
    const fs::path file = dir_ / "my part.qnr";
    fs::remove(file);
    g_usr1_value = -1;
    g_usr1_pid = 0;
    // Everything the child is given is made before the fork.
    const std::string child_var = kOrvasetChild + std::to_string(i);
    const std::string tail_var = kOrvasetTail + std::string(run.extra) + "-zp" +
                                 std::to_string(::getpid()) + " -zi7 -zfmy$$$part.qnr";
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "RV_ORVASET_", 11) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(child_var.c_str()));
    env.push_back(const_cast<char*>(tail_var.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::execve(exe.c_str(), argv, env.data());
      std::_Exit(127);
    }
    int status = 0;
    pid_t waited = -1;
    do {
      waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    ASSERT_EQ(waited, child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int k = 0; k < 1000 && g_usr1_pid != child; ++k) ::usleep(10000);
    ASSERT_EQ(g_usr1_pid, child);
    EXPECT_EQ(g_usr1_value, 7);
    EXPECT_EQ(g_usr1_code, SI_QUEUE);
    if (!run.real_writer) {
      EXPECT_EQ(file_lines(file), std::vector<std::string>{"qnr"});
      continue;
    }
    // The file is a QNR file of the model: File > Open gives its triangles back.
    selection_clear();
    model_list_free();
    current_node = nullptr;
    ASSERT_TRUE(read_into_model(file, 1));
    uint32_t back = 0;
    for (int32_t* group : icktxt_groups())
      if (MeshContext* ctx = context_of(group)) back += ctx->tri_count;
    EXPECT_EQ(back, triangles);
  }
  ASSERT_EQ(::sigaction(SIGUSR1, &old, nullptr), 0);
  fs::current_path(cwd);
}

TEST_F(PrinterCommands, AForeignOrMissingCallerFailsAndTheProgramStaysOpen) {
  int32_t* g = open_group("part");
  if (!g) GTEST_SKIP() << "RV_TEST_DATA not set";
  printer_handoff_writers().qnr_model = fake_qnr;
  const uint32_t triangles = context_of(g)->tri_count;
  const fs::path file = dir_ / "back.qnr";
  for (const std::string& pid : {std::to_string(::getpid()), std::string("1"), std::string("0")}) {
    const std::string tail = "-zp" + pid + " -zi7 -zf" + file.string();
    const CallerValues caller = parse_command_tail("MorvelPro", tail).caller;
    EXPECT_EQ(UpdateOrvasetExport(caller), pid != "0") << pid;
    g_failures.clear();
    EXPECT_EQ(ReturnToPrintingProgram(caller), 0) << pid;
    ASSERT_EQ(g_failures.size(), 1u) << pid;
    EXPECT_EQ(g_failures[0].rfind("Orvaset return failed: ", 0), 0u) << g_failures[0];
  }
  EXPECT_TRUE(g_written.empty());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(g_closes, 0);
  EXPECT_EQ(g_modified, -1);
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(context_of(icktxt_groups()[0])->tri_count, triangles);
}

TEST_F(PrinterCommands, AFailedWriteBackIsShownWithTheSettingsRestored) {
  if (!open_group("part")) GTEST_SKIP() << "RV_TEST_DATA not set";
  printer_handoff_writers().qnr_model = [](int32_t*, const fs::path&) { return 0; };
  display_values().show_texture_images = 0;
  display_values().stl_colours[0] = 0;
  CallerValues caller;
  caller.caller_window_number = static_cast<int>(::getppid());
  caller.caller_number = 7;
  caller.start_file_text = dir_ / "x.qnr";
  EXPECT_EQ(ReturnToPrintingProgram(caller), 0);
  EXPECT_EQ(g_failures, std::vector<std::string>{"Orvaset return failed: file save failed"});
  EXPECT_EQ(display_values().show_texture_images, 0);
  EXPECT_EQ(display_values().stl_colours[0], 0);
  EXPECT_EQ(qnr_write_options().writing_back, 0);
  EXPECT_EQ(qnr_write_options().with_textures, 0);
  EXPECT_EQ(g_closes, 0);
}

// A model with split shells asks first; No writes nothing and shows the tree
// and tools.
TEST_F(PrinterCommands, SplitShellsAskBeforeTheReturn) {
  int32_t* g = open_group("part");
  if (!g) GTEST_SKIP() << "RV_TEST_DATA not set";
  printer_handoff_writers().qnr_model = fake_qnr;
  set_op_status(g, get_op_status(g) | OPS_SPLIT);
  static int shown = 0;
  static std::vector<std::string> questions;
  shown = 0;
  questions.clear();
  document_services().show_model_tree_and_tools = [] { ++shown; };
  ShellServices s = shell_services();
  s.msg_box_yes_no = [](const char* t) {
    questions.emplace_back(t);
    return 0;
  };
  shell_services_install(s);
  CallerValues caller;
  caller.caller_window_number = 1;  // never reached
  caller.start_file_text = dir_ / "x.qnr";
  EXPECT_EQ(ReturnToPrintingProgram(caller), 0);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("split shells"), std::string::npos);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(g_failures.empty());
  EXPECT_TRUE(g_written.empty());
}

}  // namespace commands_printer_commands_test
