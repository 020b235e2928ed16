#pragma once
// One port's tile: it shows a TileView and says what the user asks of it
// (Check, Recover, Open in Kalvoran, Copy report) through its context menu
// and its keys; it does none of that itself. It paints all its parts
// (TileParts.h) but the port's name, a label with the whole name as its tip
// when a map's name makes it long; what it shows in words is its
// accessible name and description.
#include <QFrame>
#include <QString>
#include <vector>

#include "tools/rack/TileParts.h"
#include "tools/rack/TileView.h"

class QLabel;

namespace rack {

class RackTile : public QFrame {
  Q_OBJECT

 public:
  explicit RackTile(QWidget* parent = nullptr);
  void setView(const TileView& view);
  QString stateText() const { return FStateWord; }
  // Offers Recover in the context menu (--recover).
  void setRecoverable(bool recoverable) { FRecoverable = recoverable; }

  static constexpr int kWidth = 236;
  static constexpr int kHeight = 150;

 signals:
  void checkAsked();
  void recoverAsked();
  void openAsked();
  void copyAsked();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void paintTexts(QPainter& painter, const TileGeometry& geometry);
  void setPortText(const TileView& view);

  TileFonts FFonts;
  QLabel* FPort;
  TileState FState = TileState::Checking;
  QString FStateWord, FReason, FSignal, FOperator, FTests, FLastCheck;
  int FBars = 0;
  std::vector<TileState> FHistory;
  bool FRecoverable = false;
};

}  // namespace rack
