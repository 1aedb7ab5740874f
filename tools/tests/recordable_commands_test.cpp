// Every command whose handler writes its macro line under its own id is
// marked playable in the command table: a macro file plays those commands
// only, so a missing mark would leave recorded lines unplayed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/commands_table.h"

namespace tools_recordable_commands_test {

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(RecordableCommands, CommandsThatRecordTheirLineAreMarked) {
  const fs::path root = RV_SOURCE_DIR;
  std::vector<commands::CommandRow> rows;
  std::string error;
  ASSERT_TRUE(commands::parse_command_table(slurp(root / "data" / "commands.tsv"), rows, error)) << error;
  std::map<std::string, bool> marked;
  for (const commands::CommandRow& r : rows) marked[r.symbol] = r.macro;

  // The calls that write a command's line with its symbol written out.
  const std::regex call(
      R"((?:RecordLine|record_macro_line|record_macro|macro_line|macro_params_record_line|macro_command\)\s*f))"
      R"(\(\s*(?:frame_ids::|op_cmd::)?(ID_[A-Z0-9_]+))"
      R"(|macro_id\s*=\s*(ID_[A-Z0-9_]+))");
  std::set<std::string> unmarked;
  int found = 0;
  for (const char* dir : {"app", "commands", "view", "dialogs", "prefs", "render", "curveedit", "drawing2d",
                          "transform", "select", "texture"}) {
    if (!fs::is_directory(root / dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
      const fs::path& p = e.path();
      if (p.extension() != ".cpp" || p.parent_path().filename() == "tests") continue;
      const std::string text = slurp(p);
      for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
        const std::string symbol = (*m)[1].matched ? (*m)[1].str() : (*m)[2].str();
        const auto row = marked.find(symbol);
        if (row == marked.end()) continue;  // an id outside the table
        ++found;
        if (!row->second) unmarked.insert(symbol + " (" + p.lexically_relative(root).string() + ")");
      }
    }
  }
  EXPECT_GT(found, 20) << "the scan found the recording calls";
  EXPECT_TRUE(unmarked.empty()) << "give these rows an x in the macro column of data/commands.tsv: "
                                << ::testing::PrintToString(unmarked);
}

}  // namespace tools_recordable_commands_test
