// Batch Process...: the RP Batch Process dialog, which queues an IGES
// triangulation or an STL repair for the external batch runner as a control
// file in the batch folder (model/batch_control.h).
//
// A job is a project file ("RVtriangNNN.rpj" or "RVrepairNNN.rpj" in the
// temporary folder) naming the input and output files, and a control record
// with that project as its Job, Status "Queue", the creation and trigger
// times and, as Prog, one of our own tools beside the program: igesmesh for a
// triangulation, meshmend for a repair. Any other program is refused, since
// the runner starts whatever a record names.
#pragma once

#include <filesystem>
#include <string>

#include <wx/dialog.h>

class wxEvtHandler;
class wxRadioButton;
class wxTextCtrl;

// The dialog's values, kept by the document between uses.
struct RpBatchValues {
  int operation = 0;  // 0 triangulate, 1 repair
  std::string input, output;
  std::string start_time;  // "YYMMDDhhmm", empty for now
};
RpBatchValues& rp_batch_values();

// The tool a job of the operation runs: "igesmesh" or "meshmend" in the
// program folder.
std::filesystem::path rp_batch_program(int operation);
// Whether the program is one of those two tools in the program folder.
bool rp_batch_program_allowed(const std::filesystem::path& program);

// Queues a job: writes its project file and its control file. The program is
// the operation's tool unless one is given. The job's ID, or 0 (nothing
// queued) for a refused program, a project that cannot be written or no
// control handle (the last one told in a message box).
int rp_batch_queue_job(const RpBatchValues& values, const std::filesystem::path& program = {});

class CRpBatchProcess : public wxDialog {
 public:
  explicit CRpBatchProcess(wxWindow* parent);
  // The values shown; read back by OK and Add to Queue.
  RpBatchValues values;
  // The ID of the last job this dialog queued, or 0.
  int last_id() const { return last_id_; }

 private:
  void ShowValues();
  void ReadValues();
  void OnBrowse(bool input);
  void OnStartTime();
  bool Queue();
  wxRadioButton* triangulate_ = nullptr;
  wxRadioButton* repair_ = nullptr;
  wxTextCtrl* start_ = nullptr;
  wxTextCtrl* input_ = nullptr;
  wxTextCtrl* output_ = nullptr;
  int last_id_ = 0;
};

// The document's Batch Process command: the dialog with the kept values.
void OnRpBatchProcess();
// Enabled while at most one object is selected and no macro is recorded.
bool rp_batch_process_enabled();
