# The program's own code, as one library that the program, the headless
# runner, the tests and the benchmarks share.
add_library(kalvoran_core STATIC
  platform/Clock.cpp
  platform/ComPort.cpp
  platform/LocalDateTime.cpp
  platform/PortNames.cpp
  platform/TextFile.cpp
  platform/UiQueue.cpp
  platform/Win1252.cpp
  datamodule/DiagnosticLog.cpp
  datamodule/SplitText.cpp
  datamodule/umodul.cpp
  modem/Exchange.cpp
  modem/ExchangeRules.cpp
  modem/Outcome.cpp
  modem/PortSetup.cpp
  modem/ReceiveHandler.cpp
  modem/ReplyBuffer.cpp
  modem/SendSms.cpp
  modem/SmsRules.cpp
  modem/Worker.cpp
  modem/WorkerRules.cpp
  shell/CommandLine.cpp
  shell/ErrorDisplay.cpp
  shell/KalvoranApplication.cpp
  shell/MainWindow.cpp
  shell/MemoText.cpp
  shell/UnhandledError.cpp
  shell/percobaan.h
  platform/ComPort.h)
target_include_directories(kalvoran_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kalvoran_core PUBLIC kalvoran_pdu Qt6::Widgets Qt6::SerialPort Threads::Threads)

add_executable(kalvoran shell/main.cpp)
target_link_libraries(kalvoran PRIVATE kalvoran_core)

add_subdirectory(tools/check)
