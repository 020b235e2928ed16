/*
 * Draws one port's tile from a TileView. setView turns the view's Windows-1252 texts into
 * QStrings, keeps them in fields, places the port-name label, and sets the accessible name and
 * description. paintEvent then draws the state box, bars, verdict strip and texts from those
 * fields, using the rectangles from tileGeometry. setPortText and paintEvent measure the state
 * word the same way, so the label and the painted box share one layout. The fonts are rebuilt from
 * the widget's font whenever it changes, and the context menu only emits signals for the window to
 * act on.
 */
#include "tools/rack/RackTile.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include "platform/Win1252.h"
#include "tools/rack/VerdictHistory.h"

namespace rack {

namespace {

QString text(const std::string& bytes) { return platform::fromWin1252(bytes); }

constexpr int kStatePadding = 6;

// The parts the tile's name leaves out, for a screen reader: "signal 3 of 4,
// -73 dBm; Operator; AT SUCCESS ...; checked 14:02:11; last verdicts RRD".
QString descriptionOf(const TileView& view) {
  // The text from historyText loses its last character before it joins the description.
  std::string letters = historyText(view.history);
  letters.pop_back();
  QStringList parts{QStringLiteral("signal %1 of 4").arg(view.bars)};
  // Only readings that are set are listed, so an empty signal, operator, balance, test line or
  // check time adds no part.
  for (const std::string* part : {&view.signal, &view.operatorName, &view.balance, &view.tests, &view.lastCheck})
    if (!part->empty()) parts << text(*part);
  parts << QStringLiteral("last verdicts ") + QString::fromLatin1(letters.c_str());
  return parts.join(QStringLiteral("; "));
}

}  // namespace

RackTile::RackTile(QWidget* parent)
    : QFrame(parent), FFonts(font()), FPort(new QLabel(this)), FStateWord(QString::fromLatin1(stateWord(FState))) {
  // A fixed size means the geometry depends only on the fonts and the state word, and setView can
  // repaint without a new layout.
  setFixedSize(kWidth, kHeight);
  // StrongFocus lets both Tab and a click give the tile focus, which paintEvent shows as a ring.
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::StyledPanel);
  FPort->setAccessibleName(QStringLiteral("port"));
  FPort->setTextFormat(Qt::PlainText);
  FPort->setFont(FFonts.bold);
}

void RackTile::setView(const TileView& view) {
  FState = view.state;
  FStateWord = QString::fromLatin1(stateWord(view.state));
  // This must follow the FStateWord update, because the label's width is whatever is left beside a
  // state box measured from the new word.
  setPortText(view);
  FReason = text(view.reason);
  FSignal = text(view.signal);
  // The balance rides on the operator text, two spaces apart, so paintTexts elides the two
  // together in the signal row.
  FOperator = text(view.balance.empty() ? view.operatorName : view.operatorName + "  " + view.balance);
  FTests = text(view.tests);
  FLastCheck = text(view.lastCheck);
  FBars = view.bars;
  FHistory = view.history;
  setAccessibleName(text(rack::accessibleName(view)));
  setAccessibleDescription(descriptionOf(view));
  update();  // this tile alone: its size never changes, so nothing is laid out again
}

// Beside the state word's box. A map's name can be longer than the tile:
// its middle gives way, and the whole of it is the tip.
void RackTile::setPortText(const TileView& view) {
  // A word 60 px wide gives a 72 px box, with 6 px of padding on each side.
  const int stateWidth = QFontMetrics(FFonts.bold).horizontalAdvance(FStateWord) + 2 * kStatePadding;
  const QRect room = tileGeometry(size(), FFonts, stateWidth).port;
  FPort->setGeometry(room);
  if (view.mapName.empty()) {
    FPort->setText(text(view.port));
    FPort->setToolTip(QString());
    return;
  }
  const QString port = text(fullPortName(view));
  // Only a mapped name is elided, in its middle, so that both the port and the end of the map's
  // name stay visible.
  FPort->setText(QFontMetrics(FFonts.bold).elidedText(port, Qt::ElideMiddle, room.width()));
  FPort->setToolTip(port);
}

void RackTile::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // Rebuilding from font() keeps the bold and small sizes in step with the widget's font, and
    // the next paint uses them.
    FFonts = TileFonts(font());
    FPort->setFont(FFonts.bold);
  }
}

void RackTile::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const int stateWidth = QFontMetrics(FFonts.bold).horizontalAdvance(FStateWord) + 2 * kStatePadding;
  const TileGeometry geometry = tileGeometry(size(), FFonts, stateWidth);
  painter.fillRect(geometry.state, QColor(stateColour(FState)));
  paintBars(painter, geometry.bars, FBars, palette());
  paintHistory(painter, geometry.history, FHistory, palette());
  paintTexts(painter, geometry);
  // The focus ring is drawn last, over everything, and only while the tile has focus; the focus
  // events below repaint to add or remove it.
  if (!hasFocus()) return;
  painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
  // A 3 px pen centred on a rectangle inset by 1 px keeps the whole ring inside the widget.
  painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

void RackTile::paintTexts(QPainter& painter, const TileGeometry& g) {
  const QFontMetrics normal(FFonts.normal), small(FFonts.small);
  painter.setFont(FFonts.bold);
  painter.setPen(Qt::white);
  painter.drawText(g.state, Qt::AlignCenter, FStateWord);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(FFonts.normal);
  // The reason and the self-tests wrap, so each is clipped to its own rectangle to keep extra
  // lines out of the rows beside it; save and restore drop the clip again.
  painter.save();
  painter.setClipRect(g.reason);
  painter.drawText(g.reason, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, FReason);
  painter.restore();
  // The signal and the operator are joined with two spaces only when both are present, so no stray
  // gap shows when one is empty.
  const QString signal = FOperator.isEmpty() ? FSignal : FSignal.isEmpty() ? FOperator : FSignal + "  " + FOperator;
  painter.drawText(g.signal, Qt::AlignLeft | Qt::AlignVCenter,
                   normal.elidedText(signal, Qt::ElideRight, g.signal.width()));
  painter.setFont(FFonts.small);
  painter.save();
  painter.setClipRect(g.tests);
  painter.drawText(g.tests, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, FTests);
  painter.restore();
  painter.drawText(g.lastCheck, Qt::AlignLeft | Qt::AlignVCenter,
                   small.elidedText(FLastCheck, Qt::ElideRight, g.lastCheck.width()));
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
  // Taking focus on any press shows the ring before the base class handles the click.
  setFocus(Qt::MouseFocusReason);
  QFrame::mousePressEvent(event);
}

void RackTile::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.setAccessibleName(QStringLiteral("port actions"));
  menu.addAction(tr("&Check"), this, &RackTile::checkAsked);
  // Recover is offered only after setRecoverable(true).
  if (FRecoverable) menu.addAction(tr("R&ecover"), this, &RackTile::recoverAsked);
  menu.addAction(tr("&Open in Kalvoran"), this, &RackTile::openAsked);
  menu.addAction(tr("Copy &report"), this, &RackTile::copyAsked);
  // exec blocks until the menu closes; a chosen action emits its signal, and the tile does nothing
  // more.
  menu.exec(event->globalPos());
}

}  // namespace rack
