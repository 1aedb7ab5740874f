// Printing and copying the view as a new user does: MorvelPro under its own
// Xvfb opens LetterBlock.stl; File > Print... with GTK's Print to File
// writes a PDF of one page with the model centred across it and the title
// and date at its top left (read back with pdftoppm); Edit > Copy Image
// puts a picture of the view's size on the clipboard (read with xclip);
// File > Print Preview shows the page in a window of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"
#include "texture/image_files.h"

namespace program_export_print_gui_test {

using namespace gui_test;
using window_text::Shown;

namespace {

class ExportPrintGui : public MenuSteps {};

bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string run_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

std::vector<fs::path> pdf_files(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".pdf") out.push_back(it->path());
  return out;
}

// The sizes of the window's descendants.
void descendant_sizes(Display* d, Window w, std::vector<std::pair<int, int>>& out) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) out.emplace_back(a.width, a.height);
    descendant_sizes(d, children[i], out);
  }
  if (children) XFree(children);
}

bool dark(const ImagePixels& p, int x, int y) {
  const uint8_t* q = p.pixels.data() + (static_cast<std::size_t>(y) * p.width + x) * p.channels;
  return q[0] < 128 && q[1] < 128 && q[2] < 128;
}
bool white(const ImagePixels& p, int x, int y) {
  const uint8_t* q = p.pixels.data() + (static_cast<std::size_t>(y) * p.width + x) * p.channels;
  return q[0] > 245 && q[1] > 245 && q[2] > 245;
}

}  // namespace

TEST_F(ExportPrintGui, PrintToFileAndCopyImageFromTheMenus) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  if (!have("pdftoppm") || !have("pdfinfo") || !have("xclip")) GTEST_SKIP() << "poppler-utils or xclip missing";
  // GTK's Print to File writes into the program's working folder: its home.
  const fs::path home = dir_ / "home";
  fs::create_directories(home);
  const fs::path kept_cwd = fs::current_path();
  fs::current_path(home);
  auto run = open_model(data("openscad/LetterBlock.stl"));
  fs::current_path(kept_cwd);
  ASSERT_TRUE(run);
  shot("0-model");

  // File > Print...: GTK's dialog, Print to File (its own default file,
  // output.pdf, as PDF), Print.
  ASSERT_TRUE(menu_command(run->pid(), "File", "Print...")) << run->log();
  const auto print = next_shown(run->pid(), [](const Shown& s) { return s.title == "Print" && s.has_button("Print"); });
  ASSERT_TRUE(print) << run->log();
  shot("1-print-dialog");
  if (const window_text::Label* to_file = print->label("Print to File")) {
    click_label(print->id, *to_file);
  } else {
    // The printer list's only row, under its column titles.
    const window_text::Label* head = print->label("Printer");
    ASSERT_NE(head, nullptr) << "no printer list";
    window_text::Label row = *head;
    row.y += head->h + 4;
    click_label(print->id, row);
  }
  wait_quiet(run->pid());
  shot("2-print-to-file");
  click_label(print->id, *print->label("Print", true));
  ASSERT_TRUE(wait_until([&] { return !pdf_files(home).empty(); }, kPatience)) << run->log();
  wait_quiet(run->pid());
  const fs::path pdf = pdf_files(home).front();
  ASSERT_TRUE(wait_until([&] { return run_output("pdfinfo '" + pdf.string() + "' 2>/dev/null").find("Pages:") != std::string::npos; }, 30));
  EXPECT_NE(run_output("pdfinfo '" + pdf.string() + "'").find("Pages:           1\n"), std::string::npos);

  const fs::path page_png = dir_ / "page";
  ASSERT_EQ(std::system(("pdftoppm -r 40 -png -singlefile '" + pdf.string() + "' '" + page_png.string() + "'").c_str()), 0);
  ImagePixels page;
  ASSERT_TRUE(read_png_file(page_png.string() + ".png", &page));
  ASSERT_GT(page.width, 100);
  // The caption: dark text in the top left corner, none in the top right.
  int caption = 0, top_right = 0;
  for (int y = 0; y < page.height / 20; ++y)
    for (int x = 0; x < page.width / 2; ++x) {
      caption += dark(page, x, y) ? 1 : 0;
      top_right += dark(page, page.width - 1 - x / 4, y) ? 1 : 0;
    }
  EXPECT_GT(caption, 20);
  EXPECT_EQ(top_right, 0);
  // The model: the box of the not-white pixels below the caption, centred
  // across the page and down it (the view is wider than the page: the
  // picture spans the width, centred vertically).
  int x0 = page.width, x1 = -1, y0 = page.height, y1 = -1;
  for (int y = page.height / 10; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (!white(page, x, y)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  ASSERT_GT(x1, x0);
  EXPECT_NEAR((x0 + x1) / 2.0, page.width / 2.0, page.width * 0.06);
  EXPECT_NEAR((y0 + y1) / 2.0, page.height / 2.0, page.height * 0.06);
  EXPECT_GT(x1 - x0, page.width / 3);

  // Edit > Copy Image: a PNG of the view's size on the clipboard.
  ASSERT_TRUE(menu_command(run->pid(), "Edit", "Copy Image")) << run->log();
  wait_quiet(run->pid());
  const fs::path clip = dir_ / "clipboard.png";
  const std::string xclip = "DISPLAY=" + g_x->name() + " xclip -selection clipboard -t image/png -o > '" +
                            clip.string() + "' 2>/dev/null";
  ImagePixels copied;
  ASSERT_TRUE(wait_until([&] { return std::system(xclip.c_str()) == 0 && read_png_file(clip, &copied); }, 30))
      << run->log();
  std::vector<std::pair<int, int>> sizes;
  descendant_sizes(g_x->display(), frame_.id, sizes);
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), std::pair<int, int>{copied.width, copied.height}), sizes.end())
      << copied.width << " x " << copied.height;
  EXPECT_GT(copied.width, 600);
  EXPECT_GT(copied.height, 400);

  // File > Print Preview: the page in a window of its own, closed again.
  ASSERT_TRUE(menu_command(run->pid(), "File", "Print Preview")) << run->log();
  const auto preview = next_shown(run->pid(), [](const Shown& s) { return s.title == "Print Preview"; });
  ASSERT_TRUE(preview) << run->log();
  wait_quiet(run->pid());
  shot("3-preview");
  EXPECT_TRUE(preview->has_button("Close"));
  if (const window_text::Label* close = preview->label("Close", true)) click_label(preview->id, *close);
  EXPECT_TRUE(g_x->wait_gone(preview->id, 30));
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_export_print_gui_test
