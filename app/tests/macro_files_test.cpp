// Macro files: the header, the line reader, recording into a file and the
// playback driven step by step.
#include "app/macro_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/macro_commands.h"
#include "app/macro_dialogs.h"
#include "app/macros.h"
#include "core/shell.h"

namespace app_macro_files_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_boxes;
int g_continue_answer = 1;

std::string header() {
  return std::string(kMacroHeaderLine1) + "\n" + kMacroHeaderLine2 + "\n";
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

class MacroFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    macro_state_reset();
    macro_commands_reset();
    macro_files_install();
    g_boxes.clear();
    g_continue_answer = 1;
    shell_services().msg_box_warn = [](const char* t) {
      g_boxes.emplace_back(t);
      return 1;
    };
    shell_services().msg_box_yes_no_cancel = [](const char* t) {
      g_boxes.emplace_back(t);
      return g_continue_answer;
    };
    dir_ = fs::temp_directory_path() / ("rv-macro-files-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    MacroListHooks& h = macro_list_hooks();
    h.show = [this](bool recording, const std::string& name) {
      shown_.push_back(std::string(recording ? "record " : "play ") + name);
      rows_.clear();
    };
    h.add_row = [this](const std::string& row) { rows_.push_back(row); };
    h.select_row = [this](int row) { selected_.push_back(row); };
    h.close = [this] { ++closed_; };
    // Playback steps run when the test pumps them; the delays are noted.
    MacroCommandHooks& c = macro_command_hooks();
    c.send_command = [this](int command) {
      sent_.push_back(command);
      if (on_send_) on_send_(command);
    };
    c.schedule = [this](int ms, std::function<void()> next) {
      delays_.push_back(ms);
      steps_.push_back(std::move(next));
    };
  }
  void TearDown() override {
    macro_commands_reset();
    macro_state_reset();
    shell_services_reset();
    fs::remove_all(dir_);
  }
  void pump() {
    while (!steps_.empty()) {
      auto step = std::move(steps_.front());
      steps_.pop_front();
      step();
    }
  }
  // Options to play a macro of the lines, written into the test's folder.
  MacroRunOptions macro_of(const std::string& name, const std::string& lines, int repeat) {
    spit(dir_ / name, header() + lines);
    MacroRunOptions o;
    o.path = dir_ / name;
    o.repeat = repeat;
    return o;
  }
  // Every line of a file read for playback.
  std::vector<MacroLine> read_all(const fs::path& path) {
    std::vector<MacroLine> lines;
    macro_playing = 1;
    if (macro_file_open(path, MacroFileMode::kRead)) {
      MacroLine line;
      while (macro_line_read(line, true)) lines.push_back(line);
    }
    macro_playing = 0;
    return lines;
  }

  fs::path dir_;
  std::vector<std::string> shown_, rows_;
  std::vector<int> selected_, sent_, delays_;
  int closed_ = 0;
  std::deque<std::function<void()>> steps_;
  std::function<void(int)> on_send_;
};

TEST_F(MacroFiles, ANewMacroFileHoldsExactlyTheHeader) {
  const fs::path path = dir_ / "new.rvm";
  ASSERT_EQ(macro_file_open(path, MacroFileMode::kWrite), 1);
  EXPECT_EQ(shown_, std::vector<std::string>{"record new.rvm"});
  EXPECT_FALSE(fs::exists(path)) << "the chosen file is written when the recording ends";
  EXPECT_EQ(macro_file_close(), 1);
  EXPECT_EQ(slurp(path), header());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "no temporary file is left";
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MacroFiles, TheReaderRefusesWhatItCannotPlay) {
  struct Case {
    const char* name;
    std::string text;
    std::string box;    // the one warning, or empty
    int opens;          // the open's result
    size_t lines;       // lines played
  };
  const std::string verify = "ID_VERIFY,Verify Shells...:VerifyTol=0.5,;\n";
  const std::vector<Case> cases = {
      {"empty", "", "Macro file read failed.", 0, 0},
      {"only line 1", std::string(kMacroHeaderLine1) + "\n", "Macro file read failed.", 0, 0},
      {"header only", header(), "", 1, 0},
      {"one line", header() + verify, "", 1, 1},
      {"no colon", header() + "ID_VERIFY,Verify Shells...;\n", "Macro file syntax error.", 0, 0},
      {"no semicolon", header() + "ID_VERIFY,Verify Shells...:\n", "Macro file syntax error.", 0,
       0},
      {"no comma", header() + "ID_VERIFY:;\n", "Macro file syntax error.", 0, 0},
      {"cancel ends quietly", header() + verify + "MACRO_DLG_CANCEL,Macro Cancel:;\n" + verify, "",
       1, 1},
      {"too long", header() + "ID_VERIFY,Verify:" + std::string(kMacroLineMax, 'a') + ";\n",
       "Macro file syntax error.", 0, 0},
      {"longest", header() + "ID_VERIFY,Verify:" + std::string(kMacroLineMax - 18, 'a') + ";\n", "",
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_boxes.clear();
    const fs::path path = dir_ / "case.rvm";
    spit(path, c.text);
    macro_playing = 1;
    EXPECT_EQ(macro_file_open(path, MacroFileMode::kRead), c.opens);
    std::vector<MacroLine> lines;
    MacroLine line;
    if (c.opens)
      while (macro_line_read(line, true)) lines.push_back(line);
    macro_playing = 0;
    // After a cancel line the file stays open: the next line may belong to
    // whoever reads on.
    EXPECT_EQ(macro_file_is_open(), c.text.find("MACRO_DLG_CANCEL") != std::string::npos);
    macro_file_stop_reading();
    EXPECT_EQ(lines.size(), c.lines);
    EXPECT_EQ(g_boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
  }
}

TEST_F(MacroFiles, LinesReadWholeWithOrWithoutCarriageReturns) {
  const std::string body =
      "ID_VERIFY,Verify Shells...:VerifyTol=0.5000000,Name=a%3Ab,;\n"
      "MACRO_DLG_CURVEPARAMS,Macro Parameters%3A Curve:CurveKey=1,;\n"
      "31234,31234:;\n"
      "NO_SUCH_COMMAND,Something:;\n";
  std::string crlf;
  for (char ch : header() + body) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  spit(dir_ / "lf.rvm", header() + body);
  spit(dir_ / "crlf.rvm", crlf);
  for (const char* name : {"lf.rvm", "crlf.rvm"}) {
    SCOPED_TRACE(name);
    const std::vector<MacroLine> lines = read_all(dir_ / name);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].command, ID_VERIFY);
    EXPECT_EQ(lines[0].operation, "Verify Shells...");
    EXPECT_EQ(lines[0].parameters, "VerifyTol=0.5000000,Name=a%3Ab,");
    EXPECT_EQ(lines[1].command, 1);
    EXPECT_EQ(lines[1].operation, "Macro Parameters: Curve");
    EXPECT_EQ(lines[1].parameters, "CurveKey=1,");
    EXPECT_EQ(lines[2].command, 31234);
    EXPECT_EQ(lines[3].command, -1);
    // The list shows the command's own text, a pseudo-command's title, the
    // number of a command outside the table and a foreign line as it stands.
    ASSERT_EQ(rows_.size(), 4u);
    EXPECT_EQ(rows_[1], "Macro Parameters: Curve");
    EXPECT_EQ(rows_[2], "Command 31234");
    EXPECT_EQ(rows_[3], "Something");
    EXPECT_TRUE(g_boxes.empty());
  }
  EXPECT_EQ(selected_, (std::vector<int>{0, 0, 1, 2, 3, 0, 0, 1, 2, 3}));
}

TEST_F(MacroFiles, RecordedLinesReadBack) {
  const fs::path path = dir_ / "rec.rvm";
  ASSERT_EQ(macro_file_open(path, MacroFileMode::kWrite), 1);
  macro_recording = 1;
  MacroParams& p = macro_params();
  std::string text = "a:b;c";
  p.Reset();
  p.AddString(&text, "Text");
  p.RecordLine(ID_VERIFY, current_macro_line());
  p.Reset();
  p.RecordLine(1, current_macro_line());  // a pseudo-command: its title holds ":"
  ASSERT_EQ(rows_.size(), 2u);
  EXPECT_EQ(rows_[1], "Macro Parameters: Curve");
  macro_recording = 0;
  ASSERT_EQ(macro_file_close(), 1);
  EXPECT_EQ(closed_, 1);

  const std::vector<MacroLine> lines = read_all(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].command, ID_VERIFY);
  EXPECT_EQ(lines[1].command, 1);
  EXPECT_EQ(lines[1].operation, "Macro Parameters: Curve");
  text.clear();
  macro_playing = 1;
  p.Reset();
  p.AddString(&text, "Text");
  p.Replay(lines[0]);
  macro_playing = 0;
  EXPECT_EQ(text, "a:b;c");
}

TEST_F(MacroFiles, CancelDropsTheRecordingAndKeepsAnOlderFile) {
  struct Case {
    const char* name;
    bool existed;
    bool cancel;
  };
  for (const Case c : {Case{"new, ready", false, false}, Case{"new, cancel", false, true},
                       Case{"old, ready", true, false}, Case{"old, cancel", true, true}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "m.rvm";
    fs::remove(path);
    if (c.existed) spit(path, "old");
    ASSERT_EQ(macro_file_open(path, MacroFileMode::kWrite), 1);
    macro_recording = 1;
    macro_params().Reset();
    macro_params().RecordLine(ID_VERIFY, current_macro_line());
    macro_recording = 0;
    macro_stop_requested = c.cancel ? 1 : 0;
    EXPECT_EQ(macro_file_close(), 1);
    EXPECT_EQ(macro_stop_requested, 0);
    if (c.cancel) {
      EXPECT_EQ(fs::exists(path), c.existed);
      if (c.existed) {
        EXPECT_EQ(slurp(path), "old");
      }
    } else {
      EXPECT_EQ(slurp(path).rfind(header(), 0), 0u);
      EXPECT_EQ(read_all(path).size(), 1u);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()),
              c.existed || !c.cancel ? 1 : 0);
  }
}

TEST_F(MacroFiles, FailedWritesAndOpensAreReported) {
  // A folder that does not exist cannot take the file.
  EXPECT_EQ(macro_file_open(dir_ / "none" / "m.rvm", MacroFileMode::kWrite), 0);
  EXPECT_EQ(macro_file_open(dir_ / "none.rvm", MacroFileMode::kRead), 0);
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"Macro file open failed.", "Macro file open failed."}));
  EXPECT_TRUE(shown_.empty());

  // A file size limit makes a write fail: the recording is reported and the
  // older file stays.
  g_boxes.clear();
  const fs::path path = dir_ / "full.rvm";
  spit(path, "old");
  ASSERT_EQ(macro_file_open(path, MacroFileMode::kWrite), 1);
  struct sigaction ignore{}, was{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &was);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  macro_recording = 1;
  std::string big(4096, 'x');
  macro_params().Reset();
  macro_params().AddString(&big, "Big");
  macro_params().RecordLine(ID_VERIFY, current_macro_line());
  macro_params().RecordLine(ID_VERIFY, current_macro_line());
  macro_recording = 0;
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &was, nullptr);
  EXPECT_EQ(macro_file_close(), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Macro file write failed."});
  EXPECT_EQ(slurp(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(MacroFiles, RunMacroNumbers) {
  struct Case {
    const char* delay;
    const char* repeat;
    bool ok;
    int delay_out, repeat_out;
  };
  const Case cases[] = {
      {"0", "1", true, 0, 1},      {"2", "1000", true, 2, 1000}, {" 3 ", " 7", true, 3, 7},
      {"0", "0", false, 0, 0},     {"0", "1001", false, 0, 0},   {"0", "", false, 0, 0},
      {"0", "5x", false, 0, 0},    {"-1", "1", false, 0, 0},     {"x", "1", false, 0, 0},
      {"99999999999", "1", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.delay) + " / " + c.repeat);
    int d = -5, r = -5;
    const std::string refusal = macro_run_values_check(c.delay, c.repeat, &d, &r);
    EXPECT_EQ(refusal.empty(), c.ok) << refusal;
    if (c.ok) {
      EXPECT_EQ(d, c.delay_out);
      EXPECT_EQ(r, c.repeat_out);
    }
  }
  EXPECT_EQ(macro_run_values_check("0", "0", nullptr, nullptr),
            "Please enter a repeat count from 1 to 1000.");
}

TEST_F(MacroFiles, PlaybackSendsEachCommandAfterItsDelay) {
  const fs::path path = dir_ / "play.rvm";
  spit(path, header() + "ID_VERIFY,Verify Shells...:;\r\nID_REPAIR,Repair Shells...:;\r\n");
  std::vector<int> playing_during;
  on_send_ = [&](int) { playing_during.push_back(macro_playing); };
  MacroRunOptions o;
  o.path = path;
  o.delay_seconds = 2;
  o.repeat = 2;
  o.ask_params = true;
  ASSERT_TRUE(macro_play_start(o));
  EXPECT_TRUE(macro_play_active());
  EXPECT_EQ(macro_ask_params, 1);
  EXPECT_TRUE(sent_.empty()) << "the first command waits for its delay";
  pump();
  EXPECT_EQ(sent_, (std::vector<int>{ID_VERIFY, ID_REPAIR, ID_VERIFY, ID_REPAIR}));
  EXPECT_EQ(delays_, (std::vector<int>{2000, 2000, 2000, 2000}));
  EXPECT_EQ(playing_during, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_FALSE(macro_play_active());
  EXPECT_EQ(macro_playing + macro_recording + macro_ask_params + macro_stop_requested, 0);
  EXPECT_EQ(shown_, (std::vector<std::string>{"play play.rvm", "play play.rvm"}));
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MacroFiles, PlaybackStops) {
  const fs::path path = dir_ / "stop.rvm";
  spit(path, header() + "ID_VERIFY,Verify:;\nID_REPAIR,Repair:;\nID_VERIFY,Verify:;\n");
  MacroRunOptions o;
  o.path = path;
  o.repeat = 3;

  // The list's Cancel during the first command.
  on_send_ = [](int) { macro_stop_requested = 1; };
  ASSERT_TRUE(macro_play_start(o));
  pump();
  EXPECT_EQ(sent_, std::vector<int>{ID_VERIFY});
  EXPECT_EQ(macro_stop_requested, 0);
  EXPECT_FALSE(macro_file_is_open());

  // No to "Continue macro?".
  on_send_ = nullptr;
  sent_.clear();
  o.stop_between = true;
  g_continue_answer = 0;
  ASSERT_TRUE(macro_play_start(o));
  pump();
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Continue macro?"});
  EXPECT_FALSE(macro_play_active());

  // A syntax error ends the playback before any command.
  g_boxes.clear();
  o.stop_between = false;
  spit(path, header() + "ID_VERIFY,Verify:;\nID_REPAIR\n");
  EXPECT_TRUE(macro_play_start(o));
  pump();
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Macro file syntax error."});
  EXPECT_FALSE(macro_play_active());
  EXPECT_EQ(macro_playing, 0);
}

TEST_F(MacroFiles, CreateAndRunCommandsAndTheirMenuStates) {
  const fs::path path = dir_ / "cmd.rvm";
  bool ask = true;
  macro_command_hooks().ask_create = [&](fs::path& p) {
    p = path;
    return ask;
  };
  macro_command_hooks().ask_run = [&](MacroRunOptions& o) {
    o.path = path;
    return true;
  };
  EXPECT_EQ(macro_create_ui().text, "Create Macro");
  EXPECT_TRUE(macro_create_ui().enabled);
  EXPECT_TRUE(macro_run_ui().enabled);

  ask = false;
  OnEditMacroCreate();
  EXPECT_EQ(macro_recording, 0);
  ask = true;
  OnEditMacroCreate();
  ASSERT_EQ(macro_recording, 1);
  EXPECT_EQ(macro_create_ui().text, "Macro ready");
  EXPECT_TRUE(macro_create_ui().enabled);
  EXPECT_FALSE(macro_run_ui().enabled);
  OnEditMacroRun();  // refused while recording
  EXPECT_FALSE(macro_play_active());
  macro_params().Reset();
  macro_params().RecordLine(ID_VERIFY, current_macro_line());
  OnEditMacroCreate();  // Macro ready
  EXPECT_EQ(macro_recording, 0);
  EXPECT_EQ(slurp(path), header() + "ID_VERIFY," + macro_command_text(ID_VERIFY) + ":;\n");

  OnEditMacroRun();
  EXPECT_TRUE(macro_play_active());
  EXPECT_FALSE(macro_create_ui().enabled);
  EXPECT_FALSE(macro_run_ui().enabled);
  pump();
  EXPECT_EQ(sent_, std::vector<int>{ID_VERIFY});
  EXPECT_TRUE(macro_run_ui().enabled);

  // An empty name is refused before anything opens.
  macro_command_hooks().ask_run = [](MacroRunOptions&) { return true; };
  OnEditMacroRun();
  EXPECT_FALSE(macro_play_active());
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Macro name not given."});
}

TEST_F(MacroFiles, RepeatPlaysTheFileThatManyTimes) {
  ASSERT_TRUE(macro_play_start(macro_of("repeat.rvm", "ID_VERIFY,Verify:;\nID_REPAIR,Repair:;\n", 3)));
  pump();
  EXPECT_EQ(sent_, (std::vector<int>{ID_VERIFY, ID_REPAIR, ID_VERIFY, ID_REPAIR, ID_VERIFY, ID_REPAIR}));
  EXPECT_EQ(shown_.size(), 3u) << "the file opened anew for each run";
  EXPECT_FALSE(macro_file_is_open());
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MacroFiles, StopInTheSecondRunEndsAfterTheCurrentCommand) {
  // Stop pressed while the second run's first command runs.
  on_send_ = [this](int) {
    if (sent_.size() == 4) macro_stop_requested = 1;
  };
  ASSERT_TRUE(macro_play_start(
      macro_of("stop2.rvm", "ID_VERIFY,Verify:;\nID_REPAIR,Repair:;\nID_VERIFY,Verify:;\n", 3)));
  pump();
  EXPECT_EQ(sent_, (std::vector<int>{ID_VERIFY, ID_REPAIR, ID_VERIFY, ID_VERIFY}));
  EXPECT_FALSE(macro_play_active());
  EXPECT_FALSE(macro_file_is_open());
  EXPECT_EQ(macro_playing + macro_recording + macro_ask_params + macro_stop_requested, 0);
}

TEST_F(MacroFiles, OnlyRecordableCommandsArePlayedAndTheFirstOtherIsNamed) {
  EXPECT_TRUE(macro_command_recordable(ID_VERIFY));
  EXPECT_TRUE(macro_command_recordable(ID_SHOW_SEL_BBOX));
  EXPECT_FALSE(macro_command_recordable(ID_APP_EXIT));
  EXPECT_FALSE(macro_command_recordable(ID_EDIT_MACRO_RUN));
  EXPECT_FALSE(macro_command_recordable(-1));
  const std::string lines =
      "ID_VERIFY,Verify:;\nID_APP_EXIT,Exit:;\nID_FILE_OPEN,Open:;\nID_APP_EXIT,Exit:;\nID_REPAIR,Repair:;\n";
  ASSERT_TRUE(macro_play_start(macro_of("exit.rvm", lines, 2)));
  pump();
  EXPECT_EQ(sent_, (std::vector<int>{ID_VERIFY, ID_REPAIR, ID_VERIFY, ID_REPAIR}));
  ASSERT_EQ(g_boxes.size(), 1u) << "one warning for the whole playback";
  EXPECT_EQ(g_boxes[0], "The macro command ID_APP_EXIT (Exit) cannot be played back; its lines are passed over.");
  EXPECT_EQ(macro_playing, 0);

  // A line naming no known command is passed over the same way.
  g_boxes.clear();
  sent_.clear();
  ASSERT_TRUE(macro_play_start(macro_of("unknown.rvm", "ID_NO_SUCH_COMMAND,Nothing:;\nID_VERIFY,Verify:;\n", 1)));
  pump();
  EXPECT_EQ(sent_, std::vector<int>{ID_VERIFY});
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("Nothing"), std::string::npos) << g_boxes[0];
}

TEST_F(MacroFiles, CreateMacroWhileRecordingOnlyClosesTheFile) {
  const fs::path path = dir_ / "rec.rvm";
  int asked = 0;
  macro_command_hooks().ask_create = [&](fs::path& p) {
    ++asked;
    p = path;
    return true;
  };
  OnEditMacroCreate();
  ASSERT_EQ(macro_recording, 1);
  ASSERT_TRUE(macro_file_is_open());
  OnEditMacroCreate();
  EXPECT_EQ(asked, 1) << "no dialog the second time";
  EXPECT_EQ(macro_recording + macro_playing + macro_stop_requested, 0);
  EXPECT_FALSE(macro_file_is_open());
  EXPECT_EQ(slurp(path), header());
}

}  // namespace

}  // namespace app_macro_files_test
