// Commands run through their menu rows on the program's document: a new
// document with the document services and the command table installed,
// undo kept, message boxes collected in g_boxes; everything reset afterwards.
#pragma once

#include <gtest/gtest.h>

#include <wx/event.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/macros.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "commands/command_handlers.h"
#include "commands/document_wiring.h"
#include "commands/operation_frame.h"
#include "core/edition.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/operation_status.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/ops/tests/model_file_fixture.h"

// A record header of the kind, no data.
inline std::vector<int32_t> record_header(int32_t listtype, int32_t subtype) {
  std::vector<int32_t> w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), listtype, subtype);
  return w;
}

// A flat 4 x 4 Bezier patch: point j of row i at o + j / 3 du + i / 3 dv.
inline std::vector<int32_t> flat_patch(const float o[3], const float du[3], const float dv[3]) {
  std::vector<int32_t> s = record_header(NODE, SURFACE);
  for (int i = 0; i < 4; ++i) {
    std::vector<int32_t> row = record_header(BEZ_CTRL3, CONTROL);
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 3; ++k) row.push_back(float_word(o[k] + du[k] * j / 3.0f + dv[k] * i / 3.0f));
    row[W_DATALEN] = 12;
    s.insert(s.end(), row.begin(), row.end());
  }
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - s[W_HEADLEN];
  return s;
}

// The document's dialogs of a test that opens models: every model in
// millimetres, the other dialogs cancelled.
class MillimetreUnitsDialogs : public DocDialogs {
 public:
  bool RunOpen(OpenDialogRequest&) override { return false; }
  bool RunSave(SaveDialogRequest&) override { return false; }
  bool AskPassword(bool, std::string*) override { return false; }
  bool AskUnits(int* choice, const float*) override {
    *choice = 1;
    return true;
  }
};

// A 3D B-spline section of n points across x at height z.
inline std::vector<int32_t> section_curve(int n, float z) {
  std::vector<int32_t> c = record_header(BSP_CURV3, PDATA);
  for (int i = 0; i < n; ++i)
    for (float v : {float(i), 0.25f * float(i % 2), z}) c.push_back(float_word(v));
  c[W_DATALEN] = 3 * n;
  return c;
}

class DocumentCommandTest : public ModelFileTest {
 protected:
  DocumentCommandTest(std::string prefix, std::vector<int> messages)
      : ModelFileTest(std::move(prefix), std::move(messages)) {}

  void SetUp() override {
    ModelFileTest::SetUp();
    install_language_services();
    operation_frame_reset();
    document_services_reset();
    macro_state_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
    undo_history().SetOptions(1, 20);
    doc_ = std::make_unique<CShellDoc>();
    doc_->OnNewDocument();
    install_document_services();
    install_operation_commands(&handler_);
    g_boxes.clear();
  }
  void TearDown() override {
    SetOperationStatus(0, nullptr);
    macro_state_reset();
    selection_clear();
    doc_.reset();
    document_services_reset();
    undo_history().ClearAll();
    undo_history().SetOptions(0, 0);
    model_list_free();
    edition_reset();
    ModelFileTest::TearDown();
  }
  // The name of the step Undo would take back, or empty.
  static std::string undo_name() {
    std::string name;
    return undo_history().UndoName(&name) ? name : std::string();
  }

  std::unique_ptr<CShellDoc> doc_;
  wxEvtHandler handler_;
};
