#pragma once
// Texts of controls as the system holds them: 8-bit Windows-1252 strings.
// Read on the window's thread only.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <string>

#include "platform/Win1252.h"
#include "shell/MemoText.h"

inline std::string textOf(const QComboBox* box) { return platform::toWin1252(box->currentText()); }
inline std::string textOf(const QLabel* label) { return platform::toWin1252(label->text()); }
// A memo's text document folds line ends, so its exact text is kept beside
// it (a bounded tail, see MemoText.h).
inline std::string textOf(const QPlainTextEdit* memo) {
  const auto* tail = dynamic_cast<const TMemo*>(memo);
  return tail ? tail->Text() : platform::toWin1252(memo->toPlainText());
}
