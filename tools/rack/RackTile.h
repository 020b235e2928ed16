#pragma once
// One port's tile: it shows a TileView and says what the user asks of it
// (Check, Recover, Open in Kalvoran, Copy report) through its context menu
// and its keys; it does none of that itself.
#include <QFrame>

#include "tools/rack/TileView.h"

class QLabel;

namespace rack {

class HistoryStrip;
class SignalBars;

class RackTile : public QFrame {
  Q_OBJECT

 public:
  explicit RackTile(QWidget* parent = nullptr);
  void setView(const TileView& view);
  QString stateText() const;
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
  void paintEvent(QPaintEvent* event) override;  // the selected tile's frame
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void setPortText(const TileView& view);

  QLabel* FPort;
  QLabel* FState;
  QLabel* FReason;
  QLabel* FSignal;
  QLabel* FOperator;
  QLabel* FTests;
  QLabel* FLastCheck;
  SignalBars* FBars;
  HistoryStrip* FHistory;
  bool FRecoverable = false;
};

}  // namespace rack
