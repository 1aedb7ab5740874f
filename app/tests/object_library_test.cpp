// The object library's item files: the model each names, relative to the
// item's own folder and never outside the library's root; the thumbnail of
// a view's picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/object_library.h"

namespace app_object_library_test {

namespace fs = std::filesystem;

void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(LibraryItemFolder, TakesEitherSeparator) {
  EXPECT_EQ(library_item_folder("C:\\lib\\rings\\ring1.dct"), "C:\\lib\\rings\\");
  EXPECT_EQ(library_item_folder("/lib/rings\\ring1.dct"), "/lib/rings\\");
  EXPECT_EQ(library_item_folder("/lib/rings/ring1.dct"), "/lib/rings/");
  EXPECT_EQ(library_item_folder("ring1.dct"), "");
}

class LibraryItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("objlib-" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(LibraryItemTest, ModelNamedRelativeToItsFolderInsideTheRoot) {
  struct Case {
    const char* item;  // under the root
    const char* text;
    const char* model;  // under the root; null: refused
  } cases[] = {
      {"rings/ring1.dct", "model   ring1.stl", "rings/ring1.stl"},
      {"rings/ring1.dct", "model\t \tring1.stl\r\nmodel other.stl", "rings/ring1.stl"},
      {"rings/ring1.dct", "model sub\\ring1.stl\n", "rings/sub/ring1.stl"},
      {"rings/ring2.dct", "model ..\\chains\\c.stl", "rings/../chains/c.stl"},
      {"x.dct", "model ..\\x.stl", nullptr},
      {"rings/x.dct", "model ../../x.stl", nullptr},
      {"rings/x.dct", "model ..", nullptr},
      {"rings/x.dct", "modelring1.stl", nullptr},
      {"rings/x.dct", "part ring1.stl", nullptr},
      {"rings/x.dct", "model", nullptr},
      {"rings/x.dct", "model \r\nring1.stl", nullptr},
      {"rings/x.dct", "", nullptr},
      {"rings/x.dct", "model /tmp/x.stl", nullptr},
      {"rings/x.dct", "model \\x.stl", nullptr},
      {"rings/x.dct", "model C:\\x.stl", nullptr},
  };
  for (const Case& c : cases) {
    const fs::path item = root_ / c.item;
    write_text(item, c.text);
    const auto model = library_item_model(item.string(), root_);
    if (c.model)
      EXPECT_EQ(model, root_ / c.model) << c.text;
    else
      EXPECT_FALSE(model) << c.text << " -> " << model->string();
  }
  EXPECT_FALSE(library_item_model((root_ / "missing.dct").string(), root_));
}

TEST(LibraryItemName, FirstWordAndNameAreBounded) {
  struct Case {
    std::string text;
    const char* name;  // null: no model
  } cases[] = {
      {"\r\n  model   parts/ring.stl\r\n", "parts/ring.stl"},
      {"model\tO'Brien; x.stl", "O'Brien; x.stl"},
      {std::string(300, 'm') + " ring.stl", nullptr},
      {"model" + std::string(300, 'l') + " ring.stl", nullptr},
      {std::string(103, ' ') + "model a", "a"},
  };
  const std::string longest(4096, 'a');
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    const auto name = read_library_item_name(in);
    if (c.name)
      EXPECT_EQ(name, std::string(c.name)) << c.text.substr(0, 40);
    else
      EXPECT_FALSE(name) << c.text.substr(0, 40);
  }
  std::istringstream at_limit("model " + longest);
  EXPECT_EQ(read_library_item_name(at_limit), longest);
  std::istringstream over("model " + longest + "b");
  EXPECT_FALSE(read_library_item_name(over));
}

TEST_F(LibraryItemTest, LinksOutOfTheRootAreRefused) {
  const fs::path outside = root_.string() + "-outside";
  fs::remove_all(outside);
  write_text(outside / "x.stl", "solid x\n");
  write_text(root_ / "in" / "y.stl", "solid y\n");
  fs::create_directories(root_ / "rings");
  fs::create_directory_symlink(outside, root_ / "rings" / "out");
  fs::create_directory_symlink(root_ / "in", root_ / "rings" / "in");
  write_text(root_ / "rings" / "a.dct", "model out/x.stl");
  write_text(root_ / "rings" / "b.dct", "model in/y.stl");
  EXPECT_FALSE(library_item_model((root_ / "rings" / "a.dct").string(), root_));
  EXPECT_EQ(library_item_model((root_ / "rings" / "b.dct").string(), root_), root_ / "rings" / "in" / "y.stl");
  fs::remove_all(outside);
}

TEST_F(LibraryItemTest, WrittenItemNamesItsModel) {
  fs::create_directories(root_ / "a");
  ASSERT_EQ(write_library_item(root_ / "a" / "cube.dct", "cube.rv"), 1);
  EXPECT_EQ(library_item_model((root_ / "a" / "cube.dct").string(), root_), root_ / "a" / "cube.rv");
}

TEST(LibraryThumbnail, CentredSquareTopRowFirst) {
  // A 4 x 2 picture: its middle 2 x 2 square, red above, blue below.
  std::string rgb(4 * 2 * 3, '\0');
  for (int x = 1; x <= 2; ++x) {
    rgb[static_cast<std::size_t>(x) * 3] = '\xff';
    rgb[static_cast<std::size_t>(4 + x) * 3 + 2] = '\xff';
  }
  const std::string t = library_thumbnail(reinterpret_cast<const unsigned char*>(rgb.data()), 4, 2);
  ASSERT_EQ(t.size(), static_cast<std::size_t>(kLibraryThumbSide) * kLibraryThumbSide * 3);
  const auto px = [&](int x, int y) { return t.substr((static_cast<std::size_t>(y) * kLibraryThumbSide + x) * 3, 3); };
  EXPECT_EQ(px(0, 0), std::string("\xff\0\0", 3));
  EXPECT_EQ(px(99, 49), std::string("\xff\0\0", 3));
  EXPECT_EQ(px(0, 50), std::string("\0\0\xff", 3));
  EXPECT_EQ(px(99, 99), std::string("\0\0\xff", 3));
  EXPECT_EQ(library_thumbnail(nullptr, 0, 0), std::string(t.size(), '\xff'));
}

}  // namespace app_object_library_test
