/*
 * Maps each identity to one file in the store's folder and reads or replaces that file whole.
 * Saving creates the folder first and writes through QSaveFile, so the new text takes the old
 * file's place only when commit() succeeds.
 */
#include "tools/rack/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include "tools/rack/VerdictHistory.h"

namespace rack {

HistoryStore::HistoryStore(QString folder) : FFolder(std::move(folder)) {
  // An empty folder falls back to the "history" subfolder of Qt's per-application data location.
  if (FFolder.isEmpty())
    FFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history");
}

QString HistoryStore::pathOf(const std::string& identity) const {
  return FFolder + QLatin1Char('/') + QString::fromLatin1(historyFileName(identity).c_str());
}

std::vector<TileState> HistoryStore::load(const std::string& identity) const {
  QFile file(pathOf(identity));
  // A missing or unreadable file gives an empty history, the same as an identity never seen.
  if (!file.open(QIODevice::ReadOnly)) return {};
  // A history is 25 bytes; a larger file is no history of ours.
  return parseHistory(file.read(4096).toStdString());
}

bool HistoryStore::save(const std::string& identity, const std::vector<TileState>& history) const {
  // mkpath also succeeds when the folder already exists; when it fails, nothing is written.
  if (!QDir().mkpath(FFolder)) return false;
  QSaveFile file(pathOf(identity));
  if (!file.open(QIODevice::WriteOnly)) return false;
  const std::string text = historyText(history);
  file.write(text.data(), static_cast<qint64>(text.size()));
  // The result is commit()'s: until it succeeds, the file on disk stays as it was.
  return file.commit();
}

}  // namespace rack
