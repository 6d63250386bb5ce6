; The Windows installer of Tabla (makensis, run by packaging/windows/package.sh):
;   makensis -DVERSION=1.0.0 -DSOURCE=<folder with tabla.exe> -DOUTFILE=<setup.exe> tabla.nsi
; A 64-bit installer, for every user of the computer: the program and its licence in
; Program Files\Tabla, an entry with the program's icon in the Start menu, an inbound rule in
; Windows Firewall for the program (so that a partner's connection is not silently dropped),
; and an uninstaller that removes all three. Silent with /S.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!include "x64.nsh"

!ifndef VERSION
  !error "VERSION is not given (-DVERSION=...)"
!endif
!ifndef SOURCE
  !error "SOURCE is not given (-DSOURCE=...)"
!endif
!ifndef OUTFILE
  !define OUTFILE "tabla-setup-${VERSION}.exe"
!endif

!define PRODUCT "Табла"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tabla"
!define FIREWALL_RULE "Tabla"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tabla"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1026 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1026 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1026 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1026 "FileDescription" "${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=1026 "CompanyName" "Tabla developers"
VIAddVersionKey /LANG=1026 "LegalCopyright" "MIT License"

!define MUI_ICON "${SOURCE}/tabla.ico"
!define MUI_UNICON "${SOURCE}/tabla.ico"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SOURCE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tabla.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Bulgarian"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Tabla"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${SOURCE}/tabla.exe"
  File "${SOURCE}/LICENSE.txt"
  File "${SOURCE}/README.txt"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tabla.exe" "" "$INSTDIR\tabla.exe" 0

  ; The partner connects to this computer (and this one connects back): the program may
  ; receive connections on every network profile. A rule of the same name is replaced.
  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
  Pop $0
  nsExec::ExecToLog 'netsh advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$INSTDIR\tabla.exe" enable=yes profile=any protocol=tcp'
  Pop $0

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tabla.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tabla developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
  Pop $0
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\tabla.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The player's settings and address book (HKCU\Software\DalveshProducts\Ploven) stay, as
  ; on Linux, for a later installation.
SectionEnd
