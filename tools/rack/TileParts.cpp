#include "tools/rack/TileParts.h"

#include <QPainter>

#include "tools/rack/VerdictHistory.h"

namespace rack {

namespace {

constexpr int kBarWidth = 4;
constexpr int kMaxBars = 4;
constexpr int kCellWidth = 8;

}  // namespace

SignalBars::SignalBars(QWidget* parent) : QWidget(parent) {
  setFixedSize(kMaxBars * (kBarWidth + 2), 14);
  setAccessibleName(QStringLiteral("signal bars"));
}

void SignalBars::setBars(int bars) {
  FBars = bars;
  setAccessibleDescription(QString::number(bars) + QStringLiteral(" of 4"));
  update();
}

void SignalBars::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (int i = 0; i < kMaxBars; ++i) {
    const int h = (i + 1) * height() / kMaxBars;
    const QRect bar(i * (kBarWidth + 2), height() - h, kBarWidth, h);
    painter.fillRect(bar, i < FBars ? palette().color(QPalette::WindowText) : palette().color(QPalette::Mid));
  }
}

HistoryStrip::HistoryStrip(QWidget* parent) : QWidget(parent) {
  setFixedSize(static_cast<int>(kHistoryLength) * kCellWidth, 10);
  setAccessibleName(QStringLiteral("last verdicts"));
}

void HistoryStrip::setHistory(const std::vector<TileState>& history) {
  FHistory = history;
  std::string letters = historyText(history);
  letters.pop_back();
  setAccessibleDescription(QString::fromLatin1(letters.c_str()));
  update();
}

void HistoryStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Mid));
  // The newest on the right, so a strip not yet full fills from there.
  const int first = static_cast<int>(kHistoryLength - FHistory.size());
  for (size_t i = 0; i < FHistory.size(); ++i) {
    const QRect cell((first + static_cast<int>(i)) * kCellWidth, 0, kCellWidth - 1, height());
    painter.fillRect(cell, QColor(stateColour(FHistory[i])));
  }
}

}  // namespace rack
