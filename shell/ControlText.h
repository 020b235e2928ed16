#pragma once
// Texts of controls as the system holds them: 8-bit Windows-1252 strings.
// Read on the window's thread only.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <string>

#include "platform/Win1252.h"

inline std::string textOf(const QComboBox* box) { return platform::toWin1252(box->currentText()); }
inline std::string textOf(const QLabel* label) { return platform::toWin1252(label->text()); }
// A memo's text document folds line ends, so its exact text is kept beside it.
inline const char* kMemoTextProperty = "systemText";
inline std::string textOf(const QPlainTextEdit* memo) {
  return memo->property(kMemoTextProperty).toByteArray().toStdString();
}
