; The Windows installer of Kalvoran, built by scripts/windows-installer.sh:
;   makensis -DVERSION=0.1 -DSETUP_VERSION=0,1 -DSTAGE=folder -DOUTFILE=setup.exe kalvoran.nsi
; (SETUP_VERSION: the version as Active Setup writes it, with commas)
; STAGE holds the files to install; the script writes the lists of them,
; files.nsh and unfiles.nsh, beside STAGE, so the uninstaller removes exactly
; what was installed. /S installs and uninstalls without a window.
; A 64-bit installer: the programs are 64-bit, and Debian's wine64 runs
; 64-bit programs only.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"
!include "WordFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kalvoran"
; Run once for each user at their next logon: makes the Start-menu entry's
; working folder for users other than the one who installed.
!define ACTIVE_SETUP_KEY "Software\Microsoft\Active Setup\Installed Components\Kalvoran"
; The window writes its debug<port>.txt logs into its working folder, which
; must be writable for whoever starts it: each user's own.
!define USER_FOLDER "%LOCALAPPDATA%\Kalvoran"
; The scheduled check writes its metrics into windows_exporter's textfile
; folder; the task is registered only where that folder is.
!define TEXTFILE_FOLDER "$PROGRAMFILES64\windows_exporter\textfile_inputs"
!define METRICS_FILE "${TEXTFILE_FOLDER}\kalvoran.prom"
!define TASK_FILE "$INSTDIR\kalvoran-check-task.xml"
; The opt-in second task, for the USB steps, with the highest privileges.
!define USB_TASK_FILE "$INSTDIR\kalvoran-check-usb-task.xml"
!define USB_TASK "Kalvoran USB"
; The folder the shipped task definition names, replaced by the one
; installed into.
!define STOCK_FOLDER "C:\Program Files\Kalvoran\"

Name "Kalvoran ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kalvoran"
RequestExecutionLevel admin
BrandingText "Kalvoran ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "Kalvoran"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Kalvoran installer"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The Kalvoran developers, MIT licence"
VIAddVersionKey "CompanyName" "The Kalvoran developers"

LicenseData "${STAGE}\LICENSE.txt"
Page license
Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Kalvoran needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  ; The 64-bit registry, where Apps & features looks for 64-bit programs.
  SetRegView 64
  SetShellVarContext all
  Call SelectFromCommandLine
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  Call un.WaitUntilClosed
FunctionEnd

; A running program's files cannot be removed: its programs are asked to be
; closed first, and the uninstaller stops, removing nothing, if they are not.
; A program that runs cannot be opened for writing.
; Adds NAME to $R0's list when FILE runs.
!macro un.NoteRunning FILE NAME
  ${If} ${FileExists} "$INSTDIR\${FILE}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${FILE}" a
    ${If} ${Errors}
      ${If} $R0 == ""
        StrCpy $R0 "${NAME}"
      ${Else}
        StrCpy $R0 "$R0, ${NAME}"
      ${EndIf}
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
!macroend

Function un.WaitUntilClosed
  retry:
  StrCpy $R0 ""
  !insertmacro un.NoteRunning "kalvoran.exe" "Kalvoran"
  !insertmacro un.NoteRunning "kalvoran-rack.exe" "Kalvoran Rack"
  !insertmacro un.NoteRunning "kalvoran-check.exe" "kalvoran-check"
  ${If} $R0 != ""
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Running: $R0.$\r$\nClose it (a scheduled check ends within 10 minutes), then choose Retry." \
      /SD IDCANCEL IDRETRY retry
    SetErrorLevel 3
    Abort
  ${EndIf}
FunctionEnd

; The task runs the installed program: the shipped definition ($R8) names the
; default folder, replaced here, line by line, by the one installed into.
Function PointTaskAtInstall
  StrCmp "$INSTDIR\" "${STOCK_FOLDER}" 0 +2
  Return
  FileOpen $0 "$R8" r
  FileOpen $1 "$R8.new" w
  StrCpy $3 "/BOM"
  loop:
    ClearErrors
    FileReadUTF16LE $0 $2
    IfErrors done
    ${WordReplace} $2 "${STOCK_FOLDER}" "$INSTDIR\" "+" $2
    ${If} $3 == "/BOM"
      FileWriteUTF16LE /BOM $1 $2
      StrCpy $3 ""
    ${Else}
      FileWriteUTF16LE $1 $2
    ${EndIf}
    Goto loop
  done:
  FileClose $0
  FileClose $1
  Delete "$R8"
  Rename "$R8.new" "$R8"
FunctionEnd

; Registered only where windows_exporter's textfile folder is: without it
; every run would check the modems and then fail to write its metrics.
Function RegisterTask
  ${IfNot} ${FileExists} "${TEXTFILE_FOLDER}\*.*"
    DetailPrint "The scheduled check is not registered: there is no ${TEXTFILE_FOLDER}"
    MessageBox MB_ICONINFORMATION "windows_exporter's textfile folder ${TEXTFILE_FOLDER} is not there, so the scheduled check is not registered. Once windows_exporter is installed, register it in an administrator's command prompt:$\r$\nschtasks /Create /XML $\"${TASK_FILE}$\" /TN Kalvoran" /SD IDOK
    Return
  ${EndIf}
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /XML "${TASK_FILE}" /TN Kalvoran /F'
  Pop $0
  ${If} $0 == 0
    DetailPrint "The scheduled check Kalvoran is registered: every five minutes into ${METRICS_FILE}"
  ${Else}
    MessageBox MB_ICONEXCLAMATION "The scheduled check could not be registered (schtasks: $0). Register it in an administrator's command prompt:$\r$\nschtasks /Create /XML $\"${TASK_FILE}$\" /TN Kalvoran" /SD IDOK
  ${EndIf}
FunctionEnd

; The task goes first, so that no check starts while the files go, and its
; last metrics with it, so that windows_exporter stops exporting them.
Function un.RemoveTask
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN Kalvoran /F'
  Pop $0
  ${If} $0 == 0
    DetailPrint "The scheduled check Kalvoran is removed"
  ${EndIf}
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "${USB_TASK}" /F'
  Pop $0
  ${If} $0 == 0
    DetailPrint "The scheduled task ${USB_TASK} is removed"
  ${EndIf}
  Delete "${METRICS_FILE}"
FunctionEnd

Section "Kalvoran"
  SectionIn RO
  SetOutPath "$INSTDIR"
  !include "${STAGE}.files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  StrCpy $R8 "${TASK_FILE}"
  Call PointTaskAtInstall
  Call RegisterTask

  ; The scheduled check's working folder (its debug logs), for LocalSystem.
  CreateDirectory "$APPDATA\Kalvoran"

  ; The Start-menu entry, for every user; its working folder is expanded
  ; for whoever starts it. The installing user's is made now.
  CreateDirectory "$SMPROGRAMS\Kalvoran"
  SetShellVarContext current
  CreateDirectory "$LOCALAPPDATA\Kalvoran"
  SetShellVarContext all
  StrCpy $OUTDIR "${USER_FOLDER}"
  CreateShortcut "$SMPROGRAMS\Kalvoran\Kalvoran.lnk" "$INSTDIR\kalvoran.exe" "" "$INSTDIR\kalvoran.exe" 0 SW_SHOWNORMAL "" "Test a GSM modem on a serial port"
  CreateShortcut "$SMPROGRAMS\Kalvoran\Kalvoran Rack.lnk" "$INSTDIR\kalvoran-rack.exe" "" "$INSTDIR\kalvoran-rack.exe" 0 SW_SHOWNORMAL "" "Every modem of a rack at a glance"
  SetOutPath "$INSTDIR"
  WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "" "Kalvoran"
  WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "Version" "${SETUP_VERSION}"
  WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "StubPath" 'cmd.exe /d /c if not exist "${USER_FOLDER}" mkdir "${USER_FOLDER}"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kalvoran"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Kalvoran developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kalvoran.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Offered, not chosen by default: the USB steps of the recovery need an
; Administrator's rights, which this task has (its own definition; it
; writes no metrics, so it needs no textfile folder). /USBTASK chooses it
; for a silent install.
Section /o "USB recovery task, with highest privileges" SecUsbTask
  StrCpy $R8 "${USB_TASK_FILE}"
  Call PointTaskAtInstall
  CreateDirectory "$APPDATA\Kalvoran\recover"
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /XML "${USB_TASK_FILE}" /TN "${USB_TASK}" /F'
  Pop $0
  ${If} $0 == 0
    DetailPrint "The scheduled task ${USB_TASK} is registered: every 15 minutes, the recovery up to usb-reset"
  ${Else}
    MessageBox MB_ICONEXCLAMATION "The USB recovery task could not be registered (schtasks: $0). Register it in an administrator's command prompt:$\r$\nschtasks /Create /XML $\"${USB_TASK_FILE}$\" /TN $\"${USB_TASK}$\"" /SD IDOK
  ${EndIf}
SectionEnd

Function SelectFromCommandLine
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/USBTASK" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecUsbTask} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

; Removes what was installed and nothing else: the debug logs the programs
; wrote stay, and so do the folders that hold them.
; The uninstaller and its entry stay until every installed file is gone,
; so that what a program still held can be removed by uninstalling again.
Section "Uninstall"
  Call un.RemoveTask
  retry:
  !include "${STAGE}.unfiles.nsh"
  StrCpy $R9 0
  !include "${STAGE}.unleft.nsh"
  ${If} $R9 > 0
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R9 files of Kalvoran are still in use and were not removed. Close Kalvoran, Kalvoran Rack and kalvoran-check, then choose Retry." /SD IDCANCEL IDRETRY retry
    DetailPrint "$R9 files are left in $INSTDIR: uninstall again once Kalvoran, Kalvoran Rack and kalvoran-check are closed"
    SetErrorLevel 3
    Abort "$R9 files are still in use"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Kalvoran\Kalvoran.lnk"
  Delete "$SMPROGRAMS\Kalvoran\Kalvoran Rack.lnk"
  RMDir "$SMPROGRAMS\Kalvoran"
  RMDir "$APPDATA\Kalvoran\recover"
  RMDir "$APPDATA\Kalvoran"
  SetShellVarContext current
  RMDir "$LOCALAPPDATA\Kalvoran"
  SetShellVarContext all

  DeleteRegKey HKLM "${ACTIVE_SETUP_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
