#include "app/pictures.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <cstddef>

namespace {

struct PictureRow {
  int id;
  const char* bytes;
  std::size_t size;
};

const PictureRow kPictures[] = {
#include "button_pictures.inc"
};

const PictureRow* find_picture(int id) {
  for (const PictureRow& row : kPictures)
    if (row.id == id) return &row;
  return nullptr;
}

}  // namespace

bool app_picture_exists(int id) { return find_picture(id) != nullptr; }

wxBitmap app_picture(int id) {
  const PictureRow* row = find_picture(id);
  if (!row) return wxBitmap();
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxMemoryInputStream in(row->bytes, row->size);
  wxImage image(in, wxBITMAP_TYPE_PNG);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}
