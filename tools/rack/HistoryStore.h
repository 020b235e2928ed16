#pragma once
// The verdict histories on disk: one small file per modem identity in a
// folder of the user's data folder ("history" beside the program's other
// data), each replaced whole when it changes.
#include <QString>
#include <vector>

#include "tools/rack/TileState.h"

namespace rack {

class HistoryStore {
 public:
  // `folder` empty: the user's data folder's "history".
  explicit HistoryStore(QString folder = QString());

  // The identity's verdicts, oldest first; none when there is no file yet
  // or it cannot be read.
  std::vector<TileState> load(const std::string& identity) const;
  // False when the file could not be written (the history then lives on in
  // the window alone).
  bool save(const std::string& identity, const std::vector<TileState>& history) const;

  const QString& folder() const { return FFolder; }

 private:
  QString pathOf(const std::string& identity) const;

  QString FFolder;
};

}  // namespace rack
