// The program MorvelPro: the application object of app/shell_app.h, with the
// value exchanges of the libraries above the shell installed before start-up
// copies the settings in.
#include "app/shell_app.h"
#include "commands/command_handlers.h"
#include "commands/document_wiring.h"
#include "curveedit/curveedit_values.h"
#include "drawing2d/drawing2d_values.h"
#include "prefs/pref_values.h"
#include "render/embedded_image.h"
#include "render/render_values.h"

namespace {

class MorvelProApp : public CShellApp {
 public:
  bool OnInit() override {
    render_values_install();
    render_view_hooks_install();
    prefs_values_install();
    curveedit_values_install();
    drawing2d_values_install();
    install_operation_commands(this);
    install_document_services();
    return CShellApp::OnInit();
  }
};

}  // namespace

wxIMPLEMENT_APP(MorvelProApp);
