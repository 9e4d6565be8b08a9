; The per-user Windows installer, built by makensis from the Windows build (`make windows-package`).
; It needs no administrator rights: everything it writes belongs to the user who runs it. It puts
; the windowed program and its console companion under %LOCALAPPDATA%\Programs, a shortcut in the
; user's Start menu, and an entry in Apps & features whose uninstaller removes exactly that.
; Its last page offers to start the program, ticked; a silent install (/S) shows no pages, so it
; never starts the program.
; An installed copy carries no portable marker, so it stores in the user's Downloads folder.
;
; makensis -DVERSION=1.2.3 -DPUBLISHER=... -DCOPYRIGHT=... -DPROGRAMS=<folder of the .exe and .com>
;          -DICON=<app.ico> -DOUTFILE=<setup.exe> installer.nsi

; A 64-bit installer for the 64-bit programs it installs.
Target amd64-unicode
!define APP_NAME "Blackberry OTA Downloader"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OtaDownloader"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${APP_NAME}"
; Installing again (an update) goes where the earlier install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh
; The Modern UI sets the installer's icons itself: these are the program's own.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The program is started as the user who ran the installer, who needed no administrator rights.
!define MUI_FINISHPAGE_RUN "$INSTDIR\ota-downloader.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${APP_NAME}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP_NAME} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${COPYRIGHT}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}/ota-downloader.exe"
  File "${PROGRAMS}/ota-downloader.com"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\ota-downloader.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ota-downloader.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; Apps & features shows the size, in kilobytes.
  SectionGetSize 0 $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes what the installer put in place and nothing else: a folder the user has filled stays.
; The shortcut and the entry go first and the folder last, so that a folder gone means all is.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\ota-downloader.exe"
  Delete "$INSTDIR\ota-downloader.com"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
