#pragma once
// The application object: titled "Kalvoran", and the last barrier for an
// error that escaped every handler, which it reports instead of ending.
#include <QApplication>

class KalvoranApplication : public QApplication {
 public:
  KalvoranApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
