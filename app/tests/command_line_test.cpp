#include "app/command_line.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/editions.h"

namespace app_command_line_test {

namespace {

std::string describe(const ParsedCommandLine& p) {
  const EditionValues& e = p.edition;
  const CommandSwitches& s = p.switches;
  const CallerValues& c = p.caller;
  std::ostringstream o;
  o << "edition " << e.edition << " mvp " << e.mvp_flag << " sizvet " << e.sizvet_flag
    << " prinzo " << e.prinzo_flag << "\ndraft " << s.draft_pages_flag << " classic "
    << s.classic_lighting_flag << " opengl " << s.image_draw_opengl << " bitmap "
    << s.image_draw_bitmap << " jewelry " << s.jewelry_flag << " [" << s.jewelry_model_folder.string()
    << "] arm " << s.digitizer_arm_flag << " console " << s.error_console_flag << " toolbars "
    << s.toolbar_layout_flag << " no-restore " << s.no_image_restore_flag << " groove "
    << s.groove_tools_flag << " ring " << s.ring_cnc_flag << "\nquiet " << s.quiet_mode_flag
    << " [" << s.shared_image_block_name << "] remote " << s.remote_size_flag << " "
    << s.remote_width << "x" << s.remote_height << " call-back " << s.callback_mode
    << "\nstart [" << s.start_file.string() << "] flag " << s.start_flag << " folder ["
    << s.start_folder.string() << "]\ncaller window " << c.caller_window_number << " number "
    << c.caller_number << " model [" << c.caller_model_name << "] start text ["
    << c.start_file_text.string() << "]";
  return o.str();
}

struct SwitchRow {
  const char* what;
  std::string module;              // argv[0]
  std::vector<std::string> args;   // the arguments after it
  std::function<void(ParsedCommandLine&)> expect;  // changes from the start values
  const char* product;
  const char* settings;
};

// The start file a command line names (none when empty) and its edition.
void expect_start(const ParsedCommandLine& p, const std::string& start_file, int edition) {
  EXPECT_EQ(p.switches.start_file.string(), start_file);
  EXPECT_EQ(p.switches.start_flag, start_file.empty() ? 0 : 1);
  EXPECT_EQ(p.edition.edition, edition);
}

const char* const kOstrel = "Tarvolund Ostrel Veltra";
const char* const kOV = "settingsOV80.rvp";

std::vector<SwitchRow> switch_rows() {
  const std::string long_name(300, 'n');
  return {
      {"no switches", "rv", {}, [](auto&) {}, kOstrel, kOV},
      {"-as then -v", "rv", {"-as", "-v"},
       [](auto& p) { p.edition.sizvet_flag = 1; }, "Sizvet Veltra", kOV},
      {"module morvelpro", "morvelpro", {},
       [](auto& p) { p.edition = {2, 1, 0, 0}; }, "Morvel Pro", "settingsMVP80.rvp"},
      {"module in a folder, any case", "/opt/rv/bin/MorvelPRO", {},
       [](auto& p) { p.edition = {2, 1, 0, 0}; }, "Morvel Pro", "settingsMVP80.rvp"},
      {"module with extension", "MorvelPro.exe", {},
       [](auto& p) { p.edition = {2, 1, 0, 0}; }, "Morvel Pro", "settingsMVP80.rvp"},
      {"other module", "morvelpro2", {}, [](auto&) {}, kOstrel, kOV},
      {"morvelpro then -d", "morvelpro", {"-d"},
       [](auto& p) { p.edition = {2, 0, 0, 0}; }, "Tarvolund Caldra Veltra", "settingsCVL80.rvp"},
      {"-ap alone", "rv", {"-ap"}, [](auto& p) { p.edition.mvp_flag = 1; }, kOstrel, kOV},
      {"-ap then -d", "rv", {"-ap", "-d"},
       [](auto& p) { p.edition = {2, 0, 0, 0}; }, "Tarvolund Caldra Veltra", "settingsCVL80.rvp"},
      {"-d then -ap", "rv", {"-d", "-ap"},
       [](auto& p) { p.edition = {2, 1, 0, 0}; }, "Morvel Pro", "settingsMVP80.rvp"},
      {"-as", "rv", {"-as"}, [](auto& p) { p.edition = {2, 0, 1, 0}; }, "Sizvet Veltra",
       "settingsSZVT80.rvp"},
      {"-az alone", "rv", {"-az"}, [](auto& p) { p.edition.prinzo_flag = 1; }, kOstrel, kOV},
      {"-d -az", "rv", {"-d", "-az"}, [](auto& p) { p.edition = {2, 0, 0, 1}; },
       "Prinzo Veltra", "settingsPRNZO80.rvp"},
      {"Sizvet before Prinzo before Morvel Pro", "morvelpro", {"-az", "-as"},
       [](auto& p) { p.edition = {2, 1, 1, 1}; }, "Sizvet Veltra", "settingsSZVT80.rvp"},
      {"-cd file", "rv", {"-cd/in/part.stl"},
       [](auto& p) { p.switches.start_file = "/in/part.stl"; }, kOstrel, kOV},
      {"-cp folder", "rv", {"-cp/data/in"},
       [](auto& p) { p.switches.start_folder = "/data/in"; }, kOstrel, kOV},
      {"-c", "rv", {"-c"}, [](auto& p) { p.edition.edition = 5; },
       "Tormund Cast Geometry Design", "settingsTRMND80.rvp"},
      {"-c other sub-letter", "rv", {"-cx"}, [](auto& p) { p.edition.edition = 5; },
       "Tormund Cast Geometry Design", "settingsTRMND80.rvp"},
      {"-d", "rv", {"-d"}, [](auto& p) { p.edition.edition = 2; }, "Tarvolund Caldra Veltra",
       "settingsCVL80.rvp"},
      {"-dt", "rv", {"-dt"},
       [](auto& p) {
         p.edition.edition = 2;
         p.switches.draft_pages_flag = 1;
       },
       "Tarvolund Caldra Veltra", "settingsCVL80.rvp"},
      {"-ec", "rv", {"-ec"}, [](auto& p) { p.switches.classic_lighting_flag = 1; }, kOstrel, kOV},
      {"-ed", "rv", {"-ed"}, [](auto& p) { p.switches.image_draw_bitmap = 1; }, kOstrel, kOV},
      {"-eo", "rv", {"-eo"}, [](auto& p) { p.switches.image_draw_opengl = 1; }, kOstrel, kOV},
      {"-i", "rv", {"-i"}, [](auto& p) { p.edition.edition = 4; }, "Tarvolund Marrant Veltra",
       "settingsMV80.rvp"},
      {"-jb folder", "rv", {"-jb/srv/rings"},
       [](auto& p) {
         p.edition.edition = 3;
         p.switches.jewelry_flag = 1;
         p.switches.jewelry_model_folder = "/srv/rings";
       },
       "Tarvolund Glimra Veltra", "settingsGV80.rvp"},
      {"-jd folder", "rv", {"-jd/srv/rings"},
       [](auto& p) {
         p.edition.edition = 4;
         p.switches.jewelry_flag = 1;
         p.switches.jewelry_model_folder = "/srv/rings";
       },
       "Tarvolund Marrant Veltra", "settingsMV80.rvp"},
      {"-j other sub-letter starts the folder", "rv", {"-jrings"},
       [](auto& p) {
         p.edition.edition = 4;
         p.switches.jewelry_flag = 1;
         p.switches.jewelry_model_folder = "rings";
       },
       "Tarvolund Marrant Veltra", "settingsMV80.rvp"},
      {"-m", "rv", {"-m"}, [](auto& p) { p.switches.digitizer_arm_flag = 1; }, kOstrel, kOV},
      {"-nc", "rv", {"-nc"}, [](auto& p) { p.switches.error_console_flag = 1; }, kOstrel, kOV},
      {"-nt", "rv", {"-nt"}, [](auto& p) { p.switches.toolbar_layout_flag = 0; }, kOstrel, kOV},
      {"-r", "rv", {"-r"}, [](auto& p) { p.edition.edition = 3; }, "Tarvolund Glimra Veltra",
       "settingsGV80.rvp"},
      {"-sg", "rv", {"-sg"}, [](auto& p) { p.switches.no_image_restore_flag = 1; }, kOstrel, kOV},
      {"-sm", "rv", {"-sm"}, [](auto& p) { p.switches.groove_tools_flag = 1; }, kOstrel, kOV},
      {"-sr", "rv", {"-sr"}, [](auto& p) { p.switches.ring_cnc_flag = 1; }, kOstrel, kOV},
      {"-v after -i", "rv", {"-i", "-v"}, [](auto&) {}, kOstrel, kOV},
      {"-xr then -xw", "rv", {"-xr640x480", "-xwblk"},
       [](auto& p) {
         p.switches.remote_size_flag = 1;
         p.switches.remote_width = 640;
         p.switches.remote_height = 480;
         p.switches.quiet_mode_flag = 1;
         p.switches.shared_image_block_name = "blk";
       },
       kOstrel, kOV},
      {"-xr 2000 wide: no size, still quiet", "rv", {"-xr2000x10", "-xwblk"},
       [](auto& p) {
         p.switches.quiet_mode_flag = 1;
         p.switches.shared_image_block_name = "blk";
       },
       kOstrel, kOV},
      {"-xr 1999 x 1", "rv", {"-xr1999x1"},
       [](auto& p) {
         p.switches.remote_size_flag = 1;
         p.switches.remote_width = 1999;
         p.switches.remote_height = 1;
       },
       kOstrel, kOV},
      {"-xr zero height", "rv", {"-xr640x0"}, [](auto&) {}, kOstrel, kOV},
      {"-xr without x", "rv", {"-xr640", "-v"}, [](auto&) {}, kOstrel, kOV},
      {"-xr not a number", "rv", {"-xrbigxsmall"}, [](auto&) {}, kOstrel, kOV},
      {"-xr huge number", "rv", {"-xr99999999999999999999x5"}, [](auto&) {}, kOstrel, kOV},
      {"-xw name cut to 29 characters", "rv", {"-xw" + std::string(40, 'b')},
       [](auto& p) {
         p.switches.quiet_mode_flag = 1;
         p.switches.shared_image_block_name = std::string(29, 'b');
       },
       kOstrel, kOV},
      {"-xw without a name", "rv", {"-xw"}, [](auto&) {}, kOstrel, kOV},
      {"-z2", "rv", {"-z2"}, [](auto& p) { p.switches.callback_mode = 2; }, kOstrel, kOV},
      {"-zf with $$$ for blanks", "rv", {"-zfMy$$$File.stl"},
       [](auto& p) {
         p.switches.start_file = "My File.stl";
         p.switches.start_flag = 1;
         p.caller.start_file_text = "My File.stl";
       },
       kOstrel, kOV},
      {"-zf drops double quotes, four $ keep one", "rv", {"-zf\"a$$$$b\".stl"},
       [](auto& p) {
         p.switches.start_file = "a $b.stl";
         p.switches.start_flag = 1;
         p.caller.start_file_text = "a $b.stl";
       },
       kOstrel, kOV},
      {"-zf value runs to the end of the line", "rv", {"-zfa.stl", "-i"},
       [](auto& p) {
         p.edition.edition = 4;
         p.switches.start_file = "a.stl -i";
         p.switches.start_flag = 1;
         p.caller.start_file_text = "a.stl -i";
       },
       "Tarvolund Marrant Veltra", "settingsMV80.rvp"},
      {"-zi and -zp", "rv", {"-zi42", "-zp7"},
       [](auto& p) {
         p.caller.caller_number = 42;
         p.caller.caller_window_number = 7;
       },
       kOstrel, kOV},
      {"-zp not a number", "rv", {"-zpx"}, [](auto&) {}, kOstrel, kOV},
      {"-zn cut before the next -z", "rv", {"-znPart$$$A", "-zp12"},
       [](auto& p) {
         p.caller.caller_model_name = "Part A ";
         p.caller.caller_window_number = 12;
       },
       kOstrel, kOV},
      {"-zn without a following -z", "rv", {"-zn\"Ring\"", "-v"},
       [](auto& p) { p.caller.caller_model_name = "Ring -v"; }, kOstrel, kOV},
      {"bare argument", "rv", {"part.stl"},
       [](auto& p) {
         p.switches.start_file = "part.stl";
         p.switches.start_flag = 1;
       },
       kOstrel, kOV},
      {"bare argument with blanks stays one", "rv", {"/home/u/My File.stl", "-i"},
       [](auto& p) {
         p.edition.edition = 4;
         p.switches.start_file = "/home/u/My File.stl";
         p.switches.start_flag = 1;
       },
       "Tarvolund Marrant Veltra", "settingsMV80.rvp"},
      {"last bare argument wins", "rv", {"a.stl", "b.stl"},
       [](auto& p) {
         p.switches.start_file = "b.stl";
         p.switches.start_flag = 1;
       },
       kOstrel, kOV},
      {"a double quote is part of a name", "rv", {"\"My", "File.stl\"", "-i"},
       [](auto& p) {
         p.edition.edition = 4;
         p.switches.start_file = "File.stl\"";
         p.switches.start_flag = 1;
       },
       "Tarvolund Marrant Veltra", "settingsMV80.rvp"},
      {"long start file is kept whole", "rv", {"/d/" + long_name},
       [long_name](auto& p) {
         p.switches.start_file = "/d/" + long_name;
         p.switches.start_flag = 1;
       },
       kOstrel, kOV},
      {"upper-case letters are ignored", "rv", {"-I", "-AS", "-aS", "-Dt", "-V"},
       [](auto&) {}, kOstrel, kOV},
      {"a longer argument with an upper-case letter is a file name", "rv", {"-XR640x480"},
       [](auto& p) {
         p.switches.start_file = "-XR640x480";
         p.switches.start_flag = 1;
       },
       kOstrel, kOV},
      {"unknown letters and lone minus", "rv", {"-q", "-", "--i", "-a", "-e", "-x"},
       [](auto&) {}, kOstrel, kOV},
      {"a switch without a value is the whole argument", "rv", {"-v-i", "-r"},
       [](auto& p) {
         p.edition.edition = 3;
         p.switches.start_file = "-v-i";
         p.switches.start_flag = 1;
       },
       "Tarvolund Glimra Veltra", "settingsGV80.rvp"},
      {"-xw value is its own argument", "rv", {"-xwblk", "-i"},
       [](auto& p) {
         p.edition.edition = 4;
         p.switches.quiet_mode_flag = 1;
         p.switches.shared_image_block_name = "blk";
       },
       "Tarvolund Marrant Veltra", "settingsMV80.rvp"},
      {"empty arguments", "rv", {"", "-i", ""}, [](auto& p) { p.edition.edition = 4; },
       "Tarvolund Marrant Veltra", "settingsMV80.rvp"},
  };
}

TEST(CommandLine, SwitchTable) {
  for (const SwitchRow& row : switch_rows()) {
    SCOPED_TRACE(row.what);
    ParsedCommandLine want;
    want.edition.edition = 1;
    row.expect(want);
    const ParsedCommandLine got = parse_command_args(row.module, row.args);
    EXPECT_EQ(describe(got), describe(want));
    EXPECT_TRUE(got == want);
    EXPECT_EQ(GetEditionProductName(got.edition), row.product);
    EXPECT_EQ(settings_file_name(got.edition), row.settings);
  }
}

// A command tail is walked character by character: blanks part the
// arguments, double quotes hold one with blanks, a switch's value runs to the
// end of the line.
TEST(CommandLine, TailOfOneLine) {
  const ParsedCommandLine p =
      parse_command_tail("morvelpro", "-i \"My File.stl\" -zn\"A\"$$$B -xwblk part.stl");
  EXPECT_EQ(p.switches.start_file, "part.stl");
  EXPECT_EQ(p.switches.start_flag, 1);
  EXPECT_EQ(p.caller.caller_model_name, "A B -xwblk part.stl");
  EXPECT_EQ(p.switches.shared_image_block_name, "blk part.stl");
  EXPECT_EQ(p.edition, (EditionValues{4, 1, 0, 0}));
}

// Arguments that are file names stay file names, whatever their characters:
// none of them turns on a switch, and only the last is the start file.
TEST(CommandLine, FileNamesStayFileNames) {
  // Files of these names lie in the current folder: a name is a switch or a
  // file by its characters, not by what the folder holds.
  char tmpl[] = "/tmp/rv_command_line_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(tmpl);
  for (const char* name : {"-dash.stl", "-d", "-zfx.stl"}) std::ofstream(name) << "solid x\n";

  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string start_file;  // empty: none
    int edition;
  };
  const std::string quoted = "a\" -xwEVIL \"b.stl";
  const Row rows[] = {
      {"quotes and a switch inside a name", {quoted}, quoted, 2},
      {"a quote inside a name with blanks", {"/abs/bracket 2\" wide.stl"},
       "/abs/bracket 2\" wide.stl", 2},
      {"a name in quotes keeps them", {"\"quoted.stl\""}, "\"quoted.stl\"", 2},
      {"blanks at the ends", {" part .stl "}, " part .stl ", 2},
      {"line feeds", {"two\nlines.stl"}, "two\nlines.stl", 2},
      {"a relative name with a leading minus", {"-dash.stl"}, "-dash.stl", 2},
      {"two minus signs", {"--dash.stl"}, "--dash.stl", 2},
      {"a minus and an upper-case letter", {"-Dash.stl"}, "-Dash.stl", 2},
      {"a known switch stays a switch beside a file of its name", {"-d"}, "", 2},
      {"a switch after a name", {"-dash.stl", "-i"}, "-dash.stl", 4},
      {"the last name wins", {quoted, "-i", "two\nlines.stl"}, "two\nlines.stl", 4},
      {"a name after -zf is still a name", {"-zfx.stl", quoted}, quoted, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const ParsedCommandLine p = parse_command_args("MorvelPro", r.args);
    expect_start(p, r.start_file, r.edition);
    EXPECT_EQ(p.switches.quiet_mode_flag, 0);
    EXPECT_TRUE(p.switches.shared_image_block_name.empty());
    EXPECT_EQ(p.switches.remote_size_flag, 0);
  }
  // The known switch -d: edition 2 without the Morvel Pro flag.
  EXPECT_EQ(parse_command_args("MorvelPro", {"-d"}).edition, (EditionValues{2, 0, 0, 0}));
  EXPECT_EQ(parse_command_args("MorvelPro", {"-dash.stl"}).edition, (EditionValues{2, 1, 0, 0}));
  // -zf's value runs over the following arguments, but they are not read as switches.
  const ParsedCommandLine z = parse_command_args("MorvelPro", {"-zfx.stl", quoted});
  EXPECT_EQ(z.caller.start_file_text, "x.stl a -xwEVIL b.stl");

  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(tmpl);
}

// "--" ends the switches: what follows it is a file name, even when it
// looks like a switch; a second "--" is a name.
TEST(CommandLine, DoubleDashEndsTheSwitches) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string start_file;  // empty: none
    int edition;
    std::string caller_start;  // -zf's value
  };
  const Row rows[] = {
      {"-zf is a switch", {"-zfx.stl"}, "x.stl", 2, "x.stl"},
      {"-zf after -- is a name", {"--", "-zfx.stl"}, "-zfx.stl", 2, ""},
      {"a switch after -- is a name", {"--", "-i"}, "-i", 2, ""},
      {"switches before -- still count", {"-i", "--", "-d"}, "-d", 4, ""},
      {"a second -- is a name", {"--", "--"}, "--", 2, ""},
      {"-zf's value stops before --", {"-zfa", "b", "--", "-c"}, "-c", 2, "a b"},
      {"nothing after --", {"-i", "--"}, "", 4, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const ParsedCommandLine p = parse_command_args("MorvelPro", r.args);
    expect_start(p, r.start_file, r.edition);
    EXPECT_EQ(p.caller.start_file_text.string(), r.caller_start);
  }
  // The same in one command tail.
  const ParsedCommandLine t = parse_command_tail("MorvelPro", "-i -- -zfx.stl");
  EXPECT_EQ(t.switches.start_file.string(), "-zfx.stl");
  EXPECT_TRUE(t.caller.start_file_text.empty());
  EXPECT_EQ(t.edition.edition, 4);
}

// What a printing program passes when it starts the program.
TEST(CommandLine, HandOffOfAPrintingProgram) {
  const ParsedCommandLine p =
      parse_command_args("MorvelPro", {"-z2", "-zp42", "-zi7", "-znGear$$$1", "-zfmy$$$part.qnr"});
  EXPECT_EQ(p.switches.callback_mode, 2);
  EXPECT_EQ(p.caller.caller_window_number, 42);
  EXPECT_EQ(p.caller.caller_number, 7);
  EXPECT_EQ(p.caller.caller_model_name, "Gear 1 ");
  EXPECT_EQ(p.caller.start_file_text, "my part.qnr");
  EXPECT_EQ(p.switches.start_file, "my part.qnr");
  EXPECT_EQ(p.switches.start_flag, 1);
}

}  // namespace

}  // namespace app_command_line_test
