// The HTML editor's page and image: placeholders filled in as HTML text, the
// transparent page background, and two images in one second under two names.
#include "app/html_editor_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/alloc.h"
#include "texture/texture_cache.h"

namespace app_html_editor_page_test {

namespace fs = std::filesystem;

TEST(HtmlEditorPage, PlaceholdersAreFilledInAsHtmlText) {
  std::tm now{};
  now.tm_year = 2026 - 1900, now.tm_mon = 11, now.tm_mday = 3, now.tm_hour = 4, now.tm_min = 5, now.tm_sec = 6;
  const std::string page = "<p>%%USER%%</p><img src=\"%%HTMLDOCDIR%%a.png\">%%CURRDATE%% by %%USER%%";
  EXPECT_EQ(html_template_fill(page, "/opt/m&p/html/", now, "<b>o'k</b>"),
            "<p>&lt;b&gt;o&#39;k&lt;/b&gt;</p><img src=\"/opt/m&amp;p/html/a.png\">2026-12-03 04:05:06 by "
            "&lt;b&gt;o&#39;k&lt;/b&gt;");
  // No name: the placeholder stays; no placeholder: unchanged.
  EXPECT_EQ(html_template_fill("%%USER%%", "/", now, ""), "%%USER%%");
  EXPECT_EQ(html_template_fill("<p>plain</p>\r\n", "/", now, "me"), "<p>plain</p>\r\n");
}

TEST(HtmlEditorPage, TransparentWhiteClearsEveryWhitePixelOnly) {
  const uint8_t rgb[] = {255, 255, 255, 255, 255, 254, 0, 0, 0, 255, 255, 255};
  const float white[3] = {1, 1, 1};
  const std::vector<uint8_t> out = html_image_rgba(rgb, 2, 2, true, white);
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[7], 255);
  EXPECT_EQ(out[11], 255);
  EXPECT_EQ(out[15], 0);
  EXPECT_EQ(out[4 + 2], 254);
  const std::vector<uint8_t> opaque = html_image_rgba(rgb, 2, 2, false, white);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(opaque[static_cast<std::size_t>(4 * i + 3)], 255);
}

TEST(HtmlEditorPage, TwoImagesInOneSecondGetTwoNames) {
  model_block_init();
  std::string tmpl = "/tmp/html_editor_page_test_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  texture_cache_set_dir(fs::path(tmpl));
  const std::vector<uint8_t> px(4 * 3 * 2, 200);
  const fs::path a = html_image_write(px, 3, 2), b = html_image_write(px, 3, 2);
  EXPECT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(fs::exists(a) && fs::exists(b));
  EXPECT_EQ(a.filename().string().rfind("tx", 0), 0u);
  EXPECT_EQ(a.extension(), ".png");
  EXPECT_TRUE(html_image_write(px, 4, 2).empty());  // the size does not fit the pixels
  texture_cache_set_dir({});
  fs::remove_all(tmpl);
}

}  // namespace app_html_editor_page_test
