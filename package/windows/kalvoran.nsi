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

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kalvoran"
; Run once for each user at their next logon: makes the Start-menu entry's
; working folder for users other than the one who installed.
!define ACTIVE_SETUP_KEY "Software\Microsoft\Active Setup\Installed Components\Kalvoran"
; The window writes its debug<port>.txt logs into its working folder, which
; must be writable for whoever starts it: each user's own.
!define USER_FOLDER "%LOCALAPPDATA%\Kalvoran"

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
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Kalvoran"
  SetOutPath "$INSTDIR"
  !include "${STAGE}.files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The scheduled check's working folder (its debug logs), for LocalSystem.
  CreateDirectory "$APPDATA\Kalvoran"

  ; The Start-menu entry, for every user; its working folder is expanded
  ; for whoever starts it. The installing user's is made now.
  CreateDirectory "$SMPROGRAMS\Kalvoran"
  SetShellVarContext current
  CreateDirectory "$LOCALAPPDATA\Kalvoran"
  SetShellVarContext all
  StrCpy $OUTDIR "${USER_FOLDER}"
  CreateShortcut "$SMPROGRAMS\Kalvoran\Kalvoran.lnk" "$INSTDIR\kalvoran.exe" "" "$INSTDIR\kalvoran.exe" 0 \
    SW_SHOWNORMAL "" "Test a GSM modem on a serial port"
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

; Removes what was installed and nothing else: the debug logs the programs
; wrote stay, and so do the folders that hold them.
Section "Uninstall"
  !include "${STAGE}.unfiles.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Kalvoran\Kalvoran.lnk"
  RMDir "$SMPROGRAMS\Kalvoran"
  RMDir "$APPDATA\Kalvoran"
  SetShellVarContext current
  RMDir "$LOCALAPPDATA\Kalvoran"
  SetShellVarContext all

  DeleteRegKey HKLM "${ACTIVE_SETUP_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
