# The part of the program's own code that needs no Qt: the clock, the one
# wait for a port's bytes, the date
# and time formats, port names, the log's files, Windows-1252 text and
# SplitText. It builds for Windows as it is (scripts/test-windows.sh).
add_library(kalvoran_portable STATIC
  platform/ByteWait.cpp
  platform/ByteWait.h
  platform/Clock.cpp
  platform/LocalDateTime.cpp
  platform/PortNames.cpp
  platform/TextFile.cpp
  platform/UsbInstanceId.cpp
  platform/Win1252Table.cpp
  datamodule/DiagnosticLog.cpp
  datamodule/SplitText.cpp)
target_include_directories(kalvoran_portable PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kalvoran_portable PUBLIC kalvoran_pdu Threads::Threads)
if(WIN32)
  # The COM ports the registry lists, for kalvoran-check --scan.
  target_sources(kalvoran_portable PRIVATE platform/ComPortList.cpp platform/ComPortList.h)
  target_link_libraries(kalvoran_portable PUBLIC advapi32 setupapi)
endif()
set_target_properties(kalvoran_portable PROPERTIES AUTOMOC OFF)

# A file replaced whole or not at all (kalvoran-check's --output, the port
# map's file); no Qt. Each system has its own form of it, chosen here.
add_library(kalvoran_atomic_file STATIC
  platform/AtomicFile.h
  $<IF:$<BOOL:${WIN32}>,platform/AtomicFileWin32.cpp,platform/AtomicFilePosix.cpp>
  platform/DeviceNames.cpp
  platform/DeviceNames.h)
target_include_directories(kalvoran_atomic_file PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
set_target_properties(kalvoran_atomic_file PROPERTIES AUTOMOC OFF)

if(NOT KALVORAN_QT)
  return()
endif()

# The rest of the program's own code, as one library that the program, the
# headless runner, the tests and the benchmarks share.
add_library(kalvoran_core STATIC
  platform/ComPort.cpp
  $<IF:$<BOOL:${WIN32}>,platform/ComPortWin32.cpp,platform/ComPortQt.cpp>
  platform/Interruption.cpp
  platform/UiQueue.cpp
  platform/Win1252.cpp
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
  shell/SettingsBox.cpp
  shell/UnhandledError.cpp
  shell/WindowPlacement.cpp
  shell/WindowPlacement.h
  shell/percobaan.h
  platform/ComPort.h)
target_include_directories(kalvoran_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kalvoran_core PUBLIC kalvoran_portable Qt6::Widgets Threads::Threads)
# The port is QSerialPort on Linux and our own on Win32 on Windows.
if(NOT WIN32)
  target_link_libraries(kalvoran_core PUBLIC Qt6::SerialPort)
endif()

add_executable(kalvoran shell/main.cpp)
target_link_libraries(kalvoran PRIVATE kalvoran_core)
# On Windows the window is a GUI program: no console opens beside it.
set_target_properties(kalvoran PROPERTIES WIN32_EXECUTABLE ON)
kalvoran_windows_resources(kalvoran "Kalvoran: tests a GSM modem on a serial port")

add_subdirectory(tools/check)
add_subdirectory(tools/rack)
