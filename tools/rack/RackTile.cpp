#include "tools/rack/RackTile.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/Win1252.h"
#include "tools/rack/TileParts.h"

namespace rack {

namespace {

QLabel* label(QWidget* parent, const char* name) {
  auto* created = new QLabel(parent);
  created->setAccessibleName(QString::fromLatin1(name));
  created->setTextFormat(Qt::PlainText);
  return created;
}

QString text(const std::string& bytes) { return platform::fromWin1252(bytes); }

}  // namespace

RackTile::RackTile(QWidget* parent)
    : QFrame(parent),
      FPort(label(this, "port")),
      FState(label(this, "state")),
      FReason(label(this, "reason")),
      FSignal(label(this, "signal")),
      FOperator(label(this, "operator")),
      FTests(label(this, "self-tests")),
      FLastCheck(label(this, "last check")),
      FBars(new SignalBars(this)),
      FHistory(new HistoryStrip(this)) {
  setFixedSize(kWidth, kHeight);
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::StyledPanel);
  QFont bold = FPort->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  FPort->setFont(bold);
  FState->setFont(bold);
  FState->setAlignment(Qt::AlignCenter);
  FState->setAutoFillBackground(true);
  FState->setContentsMargins(6, 1, 6, 1);
  FReason->setWordWrap(true);
  FTests->setWordWrap(true);
  QFont small = FTests->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  FTests->setFont(small);
  FLastCheck->setFont(small);

  auto* top = new QHBoxLayout;
  top->addWidget(FPort, 1);
  top->addWidget(FState);
  auto* signal = new QHBoxLayout;
  signal->addWidget(FBars);
  signal->addWidget(FSignal);
  signal->addWidget(FOperator, 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 4, 6, 4);
  column->setSpacing(2);
  column->addLayout(top);
  column->addWidget(FReason, 1);
  column->addLayout(signal);
  column->addWidget(FTests);
  column->addWidget(FLastCheck);
  column->addWidget(FHistory);
}

void RackTile::setView(const TileView& view) {
  FState->setText(QString::fromLatin1(stateWord(view.state)));
  setPortText(view);
  // A palette, not a style sheet: 256 tiles' style sheets cost a second to lay out.
  QPalette colours = FState->palette();
  colours.setColor(QPalette::Window, QColor(stateColour(view.state)));
  colours.setColor(QPalette::WindowText, Qt::white);
  FState->setPalette(colours);
  FReason->setText(text(view.reason));
  FSignal->setText(text(view.signal));
  FOperator->setText(text(view.balance.empty() ? view.operatorName : view.operatorName + "  " + view.balance));
  FTests->setText(text(view.tests));
  FLastCheck->setText(text(view.lastCheck));
  FBars->setBars(view.bars);
  FHistory->setHistory(view.history);
  setAccessibleName(text(rack::accessibleName(view)));
}

// A map's name can be longer than the tile: its middle gives way, and the
// whole of it is the tip. Without one the port's name is short.
void RackTile::setPortText(const TileView& view) {
  if (view.mapName.empty()) {
    FPort->setText(text(view.port));
    return;
  }
  const QString port = text(fullPortName(view));
  FPort->setText(FPort->fontMetrics().elidedText(port, Qt::ElideMiddle, kWidth - 12 - FState->sizeHint().width()));
  FPort->setToolTip(port);
}

QString RackTile::stateText() const { return FState->text(); }

void RackTile::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
  painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

void RackTile::focusInEvent(QFocusEvent* event) {
  QFrame::focusInEvent(event);
  update();
}

void RackTile::focusOutEvent(QFocusEvent* event) {
  QFrame::focusOutEvent(event);
  update();
}

void RackTile::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  QFrame::mousePressEvent(event);
}

void RackTile::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.setAccessibleName(QStringLiteral("port actions"));
  menu.addAction(tr("&Check"), this, &RackTile::checkAsked);
  if (FRecoverable) menu.addAction(tr("R&ecover"), this, &RackTile::recoverAsked);
  menu.addAction(tr("&Open in Kalvoran"), this, &RackTile::openAsked);
  menu.addAction(tr("Copy &report"), this, &RackTile::copyAsked);
  menu.exec(event->globalPos());
}

}  // namespace rack
