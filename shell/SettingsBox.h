#pragma once
// The settings' editable combo box, made editable the cheap way.
//
// QComboBox::setEditable(true) also builds the drop-down list's popup at
// once, and setLineEdit a completer watching the box's list, which together
// are most of a window's building time; kalvoran-check builds one hidden
// window per port before that port starts. So the popup is built only when
// it is first shown, and the completer (as setLineEdit would build it:
// inline, whatever the case) only when the box is first focused, typed into
// or dropped down: a line edit completes nothing without the focus. Until
// then the line edit has no completer. Everything else is what setEditable
// gives: its own line edit in the box's palette, and a list that scrolls
// with a scroll bar where the style pops the list up over the box
// (tests/shell compares the two popups and what the two complete).
#include <QComboBox>

class SettingsBox : public QComboBox {
 public:
  explicit SettingsBox(QWidget* parent);
  void showPopup() override;
  // Before the list is filled: a long list held as plain texts, with no
  // item data beyond them (a hundred COM numbers as standard items cost a
  // hidden window about 25 KB; swapping the list costs as much time as
  // three short lists would save).
  void HoldPlainTexts();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void readyCompleter();

  bool FPopupReady = false;
  bool FCompleterReady = false;
};
