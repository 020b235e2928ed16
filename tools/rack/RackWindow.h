#pragma once
// The rack window: the summary line, "Check all", the grid of tiles and the
// File and Port menus. It wires the controls to the runner (the checks),
// the model (what the tiles say) and the report texts; it does no work of
// its own and never waits on a port.
#include <QMainWindow>
#include <QTimer>
#include <functional>

#include "tools/rack/RackReport.h"

class QLabel;
class QPushButton;

namespace rack {

class RackGrid;
class RackModel;
class RackRunner;

class RackWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Starts the one-port window: the program and its one argument, ITEMS.
  using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

  RackWindow(RackRunner& runner, RackModel& model, int everyMinutes, QWidget* parent = nullptr);

  void setLauncher(Launcher launcher) { FLauncher = std::move(launcher); }
  RackGrid* grid() const { return FGrid; }
  QString summary() const;

  void checkAll();
  void checkPort(int port);
  void recoverPort(int port);
  void openPort(int port);
  void copyPort(int port);
  // Empty on success, else why the file was not written.
  std::string saveReportTo(const QString& path);

 private:
  void buildMenus();
  void showPort(int port);
  void askToSave();
  int selectedOrFirst() const;

  RackRunner& FRunner;
  RackModel& FModel;
  RackGrid* FGrid;
  QLabel* FSummary;
  QPushButton* FCheckAll;
  QTimer FEvery;
  Launcher FLauncher;
};

}  // namespace rack
