// Start-up: the application, the data module, then the main window, whose
// creation reads the command line and may start a test before it shows.
#include "datamodule/umodul.h"
#include "platform/Win1252.h"
#include "shell/KalvoranApplication.h"
#include "shell/WindowPlacement.h"
#include "shell/percobaan.h"

int main(int argc, char** argv) {
  KalvoranApplication app(argc, argv);  // takes Qt's own options out of argv
  dtModul = new TdtModul(&app);
  const QStringList args = QCoreApplication::arguments();
  const std::string firstArgument = args.size() > 1 ? platform::toWin1252(args.at(1)) : std::string();
  FRMain = new TFRMain(firstArgument);
  FRMain->show();
  shell::keepOnScreen(*FRMain);
  return app.exec();
}
