#include "shell/SettingsBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStringListModel>

namespace {

// Stands in the line edit while setLineEdit runs, so it builds no completer
// of its own; one for all boxes, as it never completes anything.
QCompleter* standIn() {
  static QPointer<QCompleter> completer;  // gone with its application, made again for the next
  if (!completer) completer = new QCompleter(qApp);
  return completer;
}

}  // namespace

SettingsBox::SettingsBox(QWidget* parent) : QComboBox(parent) {
  auto* edit = new QLineEdit(this);
  edit->setPalette(palette());
  edit->setCompleter(standIn());
  setLineEdit(edit);
  edit->setCompleter(nullptr);
  edit->installEventFilter(this);
}

void SettingsBox::HoldPlainTexts() { setModel(new QStringListModel(this)); }

// The completer setLineEdit would have built, on the box's list.
void SettingsBox::readyCompleter() {
  if (FCompleterReady || !lineEdit()) return;
  FCompleterReady = true;
  auto* completer = new QCompleter(model(), lineEdit());
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setCompletionMode(QCompleter::InlineCompletion);
  completer->setCompletionColumn(modelColumn());
  setCompleter(completer);
}

// Focus, a key or an input method's text reaching the line edit itself:
// the completer needs the list before the edit handles it.
bool SettingsBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit()) {
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn || type == QEvent::KeyPress || type == QEvent::InputMethod ||
        type == QEvent::ShortcutOverride)
      readyCompleter();
  }
  return QComboBox::eventFilter(watched, event);
}

void SettingsBox::focusInEvent(QFocusEvent* event) {
  readyCompleter();
  QComboBox::focusInEvent(event);
}

void SettingsBox::keyPressEvent(QKeyEvent* event) {
  readyCompleter();
  QComboBox::keyPressEvent(event);
}

void SettingsBox::inputMethodEvent(QInputMethodEvent* event) {
  readyCompleter();
  QComboBox::inputMethodEvent(event);
}

void SettingsBox::showPopup() {
  readyCompleter();
  if (!FPopupReady) {
    // setEditable's choice for an editable box; the style's own default
    // where the list drops down instead.
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FPopupReady = true;
  }
  QComboBox::showPopup();
}
