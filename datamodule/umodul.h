#pragma once
// The data module: shared operations that keep no state the program reads.
#include <QObject>
#include <string>
#include <vector>

using TSplitArray = std::vector<std::string>;

class TdtModul : public QObject {
 public:
  using QObject::QObject;

  // Pieces of S between occurrences of D: consecutive delimiters give empty
  // pieces, a trailing delimiter no empty last piece; `count` gets the size.
  TSplitArray SplitText(const std::string& S, const std::string& D, int& count) const;

  // Appends the entry and CR LF to an existing log file; creates the file
  // with the entry alone when it does not exist. Raises nothing.
  void AppendLog(const std::string& fileName, const std::string& text) const;
  void CreateLog(const std::string& fileName, const std::string& text) const;

  // The SMS-SUBMIT PDUs of a message: element 0 empty, the PDUs at 1..count.
  std::vector<std::string> BuildSubmitPdu(const std::string& number, const std::string& text, int reference,
                                          int& count) const;
};

extern TdtModul* dtModul;
