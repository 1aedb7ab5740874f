// Arbitrary bytes as the profile: the bounds, the toolkit's parse of a text
// within them, every group and entry read, one entry written as the bars
// write their layout, and the text of the result parsed again; the second
// text must equal the first.
#include <wx/fileconf.h>
#include <wx/init.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/profile.h"

namespace {

std::size_t g_sink = 0;

// Reads every entry of the current group and of the groups below it.
void read_all(wxFileConfig& config, int depth) {
  wxString name, value;
  long index = 0;
  for (bool more = config.GetFirstEntry(name, index); more;
       more = config.GetNextEntry(name, index)) {
    if (config.Read(name, &value)) g_sink += value.length();
  }
  if (depth > 64) return;
  wxArrayString groups;
  for (bool more = config.GetFirstGroup(name, index); more;
       more = config.GetNextGroup(name, index))
    groups.Add(name);
  for (const wxString& g : groups) {
    const wxString here = config.GetPath();
    config.SetPath(g);
    read_all(config, depth + 1);
    config.SetPath(here);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static wxInitializer toolkit;
  return toolkit.IsOk() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  std::unique_ptr<wxFileConfig> config = profile_parse(text, &why);
  read_all(*config, 0);
  config->Write("/Bars/Layout", "layout2|name=view;caption=;state=768|");
  const std::string once = profile_text(*config);
  if (!profile_text_within_bounds(once, nullptr)) return 0;
  std::unique_ptr<wxFileConfig> again = profile_parse(once, &why);
  if (profile_text(*again) != once) std::abort();
  return 0;
}
