; The map2qcf installer for 64-bit Windows. tools/windows-build runs makensis over it with
;   VERSION   the program's version (1.2.3)
;   STAGE     the folder of files to install, laid out as the portable zip holds them
;   FILES     an include of File commands for every file of STAGE
;   UNFILES   an include of Delete and RMDir commands for exactly those files
;   ICON      the program's icon;  OUTFILE  the installer to write
; Silent with /S (install) and /S on the uninstaller; /D=FOLDER chooses the folder.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include MUI2.nsh
!include x64.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\map2qcf"
; The verb on every *.map file, whichever program the extension belongs to; its key is ours
; alone, so installing takes nothing from another program's association.
!define VERB_KEY "Software\Classes\SystemFileAssociations\.map\shell\map2qcf"
; "Open with" lists the window for *.map files.
!define APPLICATION_KEY "Software\Classes\Applications\map2qcf-gui.exe"

Name "map2qcf ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\map2qcf"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "map2qcf ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "map2qcf"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "map2qcf ${VERSION} installer"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 the map2qcf authors, MIT licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\map2qcf-gui.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

LangString VerbText ${LANG_RUSSIAN} "Открыть в map2qcf"
LangString VerbText ${LANG_ENGLISH} "Open with map2qcf"
LangString Needs64Bit ${LANG_RUSSIAN} "map2qcf работает только в 64-разрядной Windows."
LangString Needs64Bit ${LANG_ENGLISH} "map2qcf runs on 64-bit Windows only."

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "$(Needs64Bit)" /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "map2qcf"
    !include "${FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\map2qcf.lnk" "$INSTDIR\map2qcf-gui.exe" "" \
        "$INSTDIR\map2qcf-gui.exe" 0

    WriteRegStr HKLM "${VERB_KEY}" "MUIVerb" "$(VerbText)"
    WriteRegStr HKLM "${VERB_KEY}" "Icon" "$INSTDIR\map2qcf-gui.exe,0"
    WriteRegStr HKLM "${VERB_KEY}\command" "" '"$INSTDIR\map2qcf-gui.exe" "%1"'
    WriteRegStr HKLM "${APPLICATION_KEY}" "FriendlyAppName" "map2qcf"
    WriteRegStr HKLM "${APPLICATION_KEY}\SupportedTypes" ".map" ""
    WriteRegStr HKLM "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\map2qcf-gui.exe" "%1"'

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "map2qcf ${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\map2qcf-gui.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "the map2qcf authors"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; Explorer rereads the file associations.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; Removes what the installer put there and nothing else: its files one by one, each folder
; only once empty (a file the user saved beside the program stays, with its folder).
Section "Uninstall"
    !include "${UNFILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\map2qcf.lnk"

    DeleteRegKey HKLM "${VERB_KEY}"
    ; The parents only when nothing else hangs there.
    DeleteRegKey /ifempty HKLM "Software\Classes\SystemFileAssociations\.map\shell"
    DeleteRegKey /ifempty HKLM "Software\Classes\SystemFileAssociations\.map"
    DeleteRegKey /ifempty HKLM "Software\Classes\SystemFileAssociations"
    DeleteRegKey HKLM "${APPLICATION_KEY}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
