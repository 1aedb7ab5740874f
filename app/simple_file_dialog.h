// CSimpleFileDialog: the toolkit's file dialog with two additions for the
// image, batch, measuring and export dialogs. In a save dialog, choosing
// another file type gives the typed name that type's extension, and the JPEG
// output flag of the rendering host follows whether it is ".jpg". When the
// flag is set at OK, the JPEG quality is asked first; Cancel there shows the
// file dialog again. The rendering host installs its flag and question
// (jpeg_output_hooks); without them the dialog keeps the flag itself and
// asks nothing. UI thread.
#pragma once

#include <wx/filedlg.h>

#include <memory>
#include <string>

struct JpegOutputHooks {
  void (*set_flag)(int on) = nullptr;
  int (*flag)() = nullptr;
  // The quality question over the parent; true for OK (the quality stored).
  bool (*ask_quality)(wxWindow* parent) = nullptr;
};
JpegOutputHooks& jpeg_output_hooks();

// The name with the extension of filter row `index` (from 1) of a
// "description|patterns|..." text: cut at its last dot, then the first
// pattern's part after its "*" appended. The name unchanged when the row is
// missing or its pattern has no plain extension.
std::string name_for_filter(const std::string& name, const std::string& filter, int index);
// The first pattern's extension of row `index` (".jpg"), or empty.
std::string filter_extension(const std::string& filter, int index);

class CSimpleFileDialog : public wxFileDialog {
 public:
  CSimpleFileDialog(bool open, const std::string& default_extension, const std::string& file_name, long flags,
                    const std::string& filter, wxWindow* parent);
  ~CSimpleFileDialog() override;

  std::string filter_text;

  // The dialog until a name is confirmed (and its JPEG quality, when the flag
  // is set) or the dialog is cancelled.
  int ShowModal() override;
  // The name typed in the shown dialog's name field, and a new one for it.
  std::string TypedName() const;
  void SetTypedName(const std::string& name);
  // A change of the shown filter: a save dialog renames the typed name.
  void OnFilterShown(int index_from_1);
  // The JPEG flag as the host (or this dialog) holds it.
  int JpegFlag() const;

 private:
  class Follower;
  std::unique_ptr<Follower> follower_;
  int jpeg_flag_ = 0;
};
