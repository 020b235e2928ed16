/*
 * Builds the rack's main window and connects it in both directions. Buttons, menus and per-tile
 * signals call the runner. The runner's started and finished signals update the model, then redraw
 * only the tile concerned through showPort. Every action takes a port index and checks it against
 * the runner's port count before using it. An optional timer repeats Check all. The launcher and
 * the file helpers turn the runner's reports into a started program, clipboard text or a saved
 * file.
 */
#include "tools/rack/RackWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Win1252.h"
#include "platform/AtomicFile.h"
#include "tools/rack/RackGrid.h"
#include "tools/rack/RackModel.h"
#include "tools/rack/RackRunner.h"
#include "tools/rack/RackTile.h"

namespace rack {

namespace {

// The one-port window, beside this program.
QString kalvoranProgram() {
#ifdef _WIN32
  return QCoreApplication::applicationDirPath() + QStringLiteral("/kalvoran.exe");
#else
  return QCoreApplication::applicationDirPath() + QStringLiteral("/kalvoran");
#endif
}

// A path as the file functions take it: Windows-1252 on Windows, the
// file system's bytes elsewhere.
std::string pathBytes(const QString& path) {
#ifdef _WIN32
  return platform::toWin1252(path);
#else
  // encodeName gives the local 8-bit file-name bytes that Qt itself would use for this path.
  return QFile::encodeName(path).toStdString();
#endif
}

}  // namespace

RackWindow::RackWindow(RackRunner& runner, RackModel& model, int everyMinutes, QWidget* parent)
    : QMainWindow(parent),
      FRunner(runner),
      FModel(model),
      FGrid(new RackGrid(model.size())),
      FSummary(new QLabel),
      FCheckAll(new QPushButton(tr("Check &all"))),
      FLauncher([](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
      }) {
  setWindowTitle(tr("Kalvoran Rack"));
  FSummary->setAccessibleName(QStringLiteral("summary"));
  FCheckAll->setAccessibleName(QStringLiteral("Check all"));
  FCheckAll->setToolTip(tr("Checks every port again (Ctrl+R)"));
  auto* top = new QHBoxLayout;
  top->addWidget(FCheckAll);
  top->addWidget(FSummary, 1);
  auto* central = new QWidget;
  auto* column = new QVBoxLayout(central);
  column->addLayout(top);
  column->addWidget(FGrid, 1);
  setCentralWidget(central);
  buildMenus();
  // This leaves room for four tiles across and three down with 8 px gaps: 4 × 244 + 40 = 1016 by 3
  // × 158 + 90 = 564 pixels.
  resize(4 * (RackTile::kWidth + 8) + 40, 3 * (RackTile::kHeight + 8) + 90);

  connect(FCheckAll, &QPushButton::clicked, this, &RackWindow::checkAll);
  connect(FGrid, &RackGrid::checkAsked, this, &RackWindow::checkPort);
  for (size_t i = 0; i < FGrid->size(); ++i) {
    // The index is copied into each lambda, so every tile's signals act on that tile's own port.
    const int port = static_cast<int>(i);
    RackTile* tile = FGrid->tile(i);
    connect(tile, &RackTile::checkAsked, this, [this, port] { checkPort(port); });
    tile->setRecoverable(FRunner.recoverable());
    connect(tile, &RackTile::recoverAsked, this, [this, port] { recoverPort(port); });
    connect(tile, &RackTile::openAsked, this, [this, port] { openPort(port); });
    connect(tile, &RackTile::copyAsked, this, [this, port] { copyPort(port); });
    // Shows each tile's starting view from the model before any check has reported.
    showPort(port);
  }
  connect(&FRunner, &RackRunner::started, this, [this](int port) {
    // A start caused by Recover marks the model as recovering rather than checking.
    if (FRunner.recovering(static_cast<size_t>(port)))
      FModel.recovering(static_cast<size_t>(port));
    else
      FModel.started(static_cast<size_t>(port));
    showPort(port);
  });
  connect(&FRunner, &RackRunner::finished, this, [this](int port) {
    // The clock time is taken when the finish is handled and is stored with the verdict as the
    // tile's last-check time.
    const std::string now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
    FModel.finished(static_cast<size_t>(port), FRunner.report(static_cast<size_t>(port)), now);
    showPort(port);
  });
  // Zero or a negative count leaves the timer off; 5 minutes gives a 300000 ms interval.
  if (everyMinutes > 0) {
    FEvery.setInterval(everyMinutes * 60 * 1000);
    connect(&FEvery, &QTimer::timeout, this, &RackWindow::checkAll);
    FEvery.start();
  }
}

void RackWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(tr("&Save report..."), QKeySequence::Save, this, &RackWindow::askToSave);
  file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
  QMenu* port = menuBar()->addMenu(tr("&Port"));
  port->addAction(tr("Check &all"), QKeySequence(Qt::CTRL | Qt::Key_R), this, &RackWindow::checkAll);
  // Menu actions have no clicked tile, so they act on the grid's selection, or on port 0 when
  // nothing is selected.
  port->addAction(tr("&Check"), this, [this] { checkPort(selectedOrFirst()); });
  // Recover and its shortcut exist only when the runner can recover.
  if (FRunner.recoverable())
    port->addAction(tr("R&ecover"), QKeySequence(Qt::CTRL | Qt::Key_E), this,
                    [this] { recoverPort(selectedOrFirst()); });
  port->addAction(tr("&Open in Kalvoran"), QKeySequence(Qt::CTRL | Qt::Key_O), this,
                  [this] { openPort(selectedOrFirst()); });
  port->addAction(tr("Copy &report"), QKeySequence::Copy, this, [this] { copyPort(selectedOrFirst()); });
}

int RackWindow::selectedOrFirst() const { return FGrid->selected() < 0 ? 0 : FGrid->selected(); }

QString RackWindow::summary() const { return FSummary->text(); }

void RackWindow::showPort(int port) {
  FGrid->tile(static_cast<size_t>(port))->setView(FModel.view(static_cast<size_t>(port)));
  // The summary is rebuilt from the whole model after any single port changes.
  FSummary->setText(QString::fromLatin1(FModel.summary().c_str()));
}

void RackWindow::checkAll() { FRunner.checkAll(); }

void RackWindow::checkPort(int port) {
  // Indexes outside the runner's ports are ignored rather than passed on.
  if (port >= 0 && static_cast<size_t>(port) < FRunner.ports()) FRunner.check(static_cast<size_t>(port));
}

void RackWindow::recoverPort(int port) {
  if (port >= 0 && static_cast<size_t>(port) < FRunner.ports()) FRunner.recover(static_cast<size_t>(port));
}

void RackWindow::openPort(int port) {
  if (port < 0 || static_cast<size_t>(port) >= FRunner.ports()) return;
  // The port's plan item is the one argument, decoded from Windows-1252 for the launcher.
  const QString items = platform::fromWin1252(FRunner.plan().items[static_cast<size_t>(port)]);
  // A false return from the launcher brings up a warning that names the program path.
  if (!FLauncher(kalvoranProgram(), {items}))
    QMessageBox::warning(this, windowTitle(), tr("Kalvoran could not be started: %1").arg(kalvoranProgram()));
}

void RackWindow::copyPort(int port) {
  if (port < 0 || static_cast<size_t>(port) >= FRunner.ports()) return;
  const std::string json = copiedReport(FRunner.report(static_cast<size_t>(port)), FRunner.options());
  // The copied report is decoded as UTF-8, unlike the Windows-1252 texts used elsewhere.
  QGuiApplication::clipboard()->setText(QString::fromUtf8(json.data(), static_cast<qsizetype>(json.size())));
}

std::string RackWindow::saveReportTo(const QString& path) {
  std::vector<check::PortReport> reports;
  // Reports are collected in port order, one for each runner port.
  for (size_t port = 0; port < FRunner.ports(); ++port) reports.push_back(FRunner.report(port));
  const std::string target = pathBytes(path);
  // saveFormOf picks the saved form from the target path's bytes; the result is empty on success
  // and otherwise holds the failure text.
  return check::writeFileAtomically(target, savedReport(reports, saveFormOf(target)));
}

void RackWindow::askToSave() {
  const QString path = QFileDialog::getSaveFileName(this, tr("Save report"), QStringLiteral("rack.jsonl"),
                                                    tr("JSON Lines (*.jsonl);;CSV (*.csv)"));
  // A cancelled dialog returns an empty path, and nothing is written.
  if (path.isEmpty()) return;
  const std::string failure = saveReportTo(path);
  if (!failure.empty())
    QMessageBox::warning(this, windowTitle(), tr("The report was not saved: %1").arg(platform::fromWin1252(failure)));
}

}  // namespace rack
