// The image dialogs' and previews' rules without a window: the filter text,
// where a picture goes in a preview and what its facts line says.
#include "render/image_dialogs.h"

#include <gtest/gtest.h>

#include <string>

#include "render/gl_previews.h"
#include "render/ray_commands.h"
#include "texture/image_files.h"
#include "texture/image_rows.h"

namespace render_image_dialogs_test {

TEST(ImageDialogs, FilterTextOfEveryImageDialog) {
  EXPECT_EQ(MakeImageFileFilter(true),
            "All image files|*.bmp; *.gif; *.jpg; *.pcx; *.png; *.ras; *.pic; *.tga; *.tif; *.rgb; *.raw|"
            "BMP files (*.bmp)|*.bmp|GIF files (*.gif)|*.gif|JPEG files (*.jpg)|*.jpg|PCX files (*.pcx)|*.pcx|"
            "PNG files (*.png)|*.png|SUN rasterfiles (*.ras; *.pic)|*.ras; *.pic|Targa files (*.tga)|*.tga|"
            "TIFF files (*.tif)|*.tif|Tarvolund RGB files (*.rgb; *.raw)|*.rgb; *.raw|All Files (*.*)|*.*||");
  // The save dialog of ray-traced images: its five types and their extensions.
  EXPECT_EQ(std::string(kRylSaveFilter),
            "TIFF files (*.tif)|*.tif|BMP files (*.bmp)|*.bmp|JPEG files (*.jpg)|*.jpg|Tarvolund RGB files "
            "(*.raw)|*.raw|Tarvolund RGB files (*.rgb)|*.rgb||");
  const char* extensions[] = {".tif", ".bmp", ".jpg", ".raw", ".rgb", ".tif"};
  for (int f = 1; f <= 6; ++f) EXPECT_STREQ(ryl_save_extension(f), extensions[f - 1]) << f;
}

TEST(ImageDialogs, PreviewRowsArePaddedBitmapRows) {
  // 9 bytes of pixels and 3 filler bytes.
  EXPECT_EQ(pixel_row_bytes(3, kBitmapRows), 12u);
}

TEST(ImageDialogs, APictureFitsTheLargestCentredSquare) {
  const struct {
    int iw, ih, cw, ch;
    ImageFit fit;
  } cases[] = {
      {200, 100, 100, 100, {0, 25, 100, 50}},
      {100, 200, 100, 100, {25, 0, 50, 100}},
      {200, 100, 140, 100, {20, 25, 100, 50}},
      {50, 50, 80, 100, {0, 10, 80, 80}},
      {0, 10, 100, 100, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const ImageFit f = fit_image_in_square(c.iw, c.ih, c.cw, c.ch);
    EXPECT_EQ(f.x, c.fit.x) << c.iw << "x" << c.ih << " in " << c.cw << "x" << c.ch;
    EXPECT_EQ(f.y, c.fit.y) << c.iw << "x" << c.ih << " in " << c.cw << "x" << c.ch;
    EXPECT_EQ(f.width, c.fit.width) << c.iw << "x" << c.ih << " in " << c.cw << "x" << c.ch;
    EXPECT_EQ(f.height, c.fit.height) << c.iw << "x" << c.ih << " in " << c.cw << "x" << c.ch;
  }
}

TEST(ImageDialogs, TheTemplatePictureStartsAboveTheBottom) {
  const PreviewRect r = template_picture_rect(200, 100, 100, 100);
  EXPECT_EQ(r.width, 100);
  EXPECT_EQ(r.height, 50);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 25);
  const PreviewRect tall = template_picture_rect(30, 90, 90, 90);
  EXPECT_EQ(tall.width, 30);
  EXPECT_EQ(tall.x, 30);
  EXPECT_EQ(template_picture_rect(0, 0, 90, 90).width, 0);
}

TEST(ImageDialogs, FactsNameTheTypeAndSize) {
  EXPECT_EQ(image_facts_text(kImageTiff, 640, 480), "Type: TIF\nWidth: 640 pixels\nHeight: 480 pixels");
  EXPECT_EQ(image_facts_text(kImageRawRgb, 1, 2), "Type: RGB\nWidth: 1 pixels\nHeight: 2 pixels");
}

}  // namespace render_image_dialogs_test
