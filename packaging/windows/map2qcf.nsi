; The map2qcf installer for 64-bit Windows. tools/windows-build runs makensis over it with
;   VERSION   the program's version (1.2.3)
;   STAGE     the folder of files to install, laid out as the portable zip holds them
;   FILES     an include of File commands for every file of STAGE
;   UNFILES   an include of Delete and RMDir commands for exactly those files
;   ICON      the program's icon;  OUTFILE  the installer to write
;   MARKER    the name of the file that marks a portable copy (never installed)
; Silent with /S (install) and /S on the uninstaller; /D=FOLDER chooses the folder; /AllUsers
; (Program Files, the machine's registry; administrator rights) or /CurrentUser (the user's
; programs folder and registry; no administrator rights) chooses for whom. Exit codes: 0 done,
; 1 cancelled, 2 refused with nothing changed (a copy still running, an older version over a
; newer one, no rights), 3010 done but some files go only at the next restart.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestSupportedOS all

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\map2qcf"
; The verb on every *.map file, whichever program the extension belongs to; its key is ours
; alone, so installing takes nothing from another program's association.
!define VERB_KEY "Software\Classes\SystemFileAssociations\.map\shell\map2qcf"
; "Open with" lists the window for *.map files.
!define APPLICATION_KEY "Software\Classes\Applications\map2qcf-gui.exe"
; The Start menu entries besides the window's own.
!define MANUAL_LINK "map2qcf - руководство.lnk"
!define PROMPT_LINK "map2qcf - командная строка.lnk"

; For all users (Program Files, HKLM) or for the current one (its programs folder, HKCU): the
; choice of NSIS's MultiUser header. An administrator is asked for elevation and chooses on a
; page; any other user installs for himself without being asked for rights. Both remember the
; folder in the uninstall entry, where a later install finds it and its mode.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "map2qcf"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_FUNCTION keepChosenFolder
!define MULTIUSER_INSTALLMODE_UNFUNCTION un.keepOwnFolder
; /AllUsers without administrator rights: a message in the installer's language, and exit
; code 2 rather than 0.
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE "$(AllUsersNeedsAdmin)"
!define MULTIUSER_INIT_FUNCTIONQUIT refuseForLackOfRights
!define MULTIUSER_INIT_un.FUNCTIONQUIT un.refuseForLackOfRights
!include MultiUser.nsh
!include MUI2.nsh
!include x64.nsh
!include FileFunc.nsh
!include WordFunc.nsh

Name "map2qcf ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "map2qcf ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "map2qcf"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "map2qcf ${VERSION} installer"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 the map2qcf authors, MIT licence"

; The folder /D= named, which the install mode's default folder must not replace.
Var chosenFolder
; The uninstaller's own folder: what it removes, whatever the registry says.
Var ownFolder
; The highest folder the installer made for $INSTDIR (D:\Tools of D:\Tools\map2qcf when
; neither existed), which the uninstaller removes again once empty; empty when $INSTDIR's
; parent existed.
Var madeFolder

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; Started from the last page through Explorer, the window runs as the user, not elevated as
; the installer may be: an elevated window would take no files dropped from Explorer.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION startWindowAsUser
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(ShowManual)"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION showManualAsUser
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

LangString VerbText ${LANG_RUSSIAN} "Открыть в map2qcf"
LangString VerbText ${LANG_ENGLISH} "Open with map2qcf"
LangString ShowManual ${LANG_RUSSIAN} "Открыть руководство"
LangString ShowManual ${LANG_ENGLISH} "Open the manual (Russian)"
LangString Needs64Bit ${LANG_RUSSIAN} "map2qcf работает только в 64-разрядной Windows."
LangString Needs64Bit ${LANG_ENGLISH} "map2qcf runs on 64-bit Windows only."
LangString StillRunning ${LANG_RUSSIAN} "map2qcf запущен из папки $R9 (окно или команда). \
Закройте его и повторите попытку; при отмене ничего не изменится."
LangString StillRunning ${LANG_ENGLISH} "map2qcf is running from $R9 (the window or the \
command). Close it and retry; cancelling changes nothing."
LangString NewerInstalled ${LANG_RUSSIAN} "Установлена более новая версия map2qcf, $R8. \
Заменить её версией ${VERSION}?"
LangString NewerInstalled ${LANG_ENGLISH} "A newer map2qcf, $R8, is installed. Replace it \
with ${VERSION}?"
LangString OldNotRemoved ${LANG_RUSSIAN} "Не удалось удалить установленную версию map2qcf \
из папки $R9."
LangString OldNotRemoved ${LANG_ENGLISH} "The installed map2qcf could not be removed from $R9."
LangString NeedsAdmin ${LANG_RUSSIAN} "map2qcf установлен для всех пользователей: удалить \
его может только администратор."
LangString NeedsAdmin ${LANG_ENGLISH} "map2qcf is installed for all users: only an \
administrator can remove it."
LangString AllUsersNeedsAdmin ${LANG_RUSSIAN} "Установить map2qcf для всех пользователей \
может только администратор; без его прав установите программу только для себя (/CurrentUser)."
LangString AllUsersNeedsAdmin ${LANG_ENGLISH} "Only an administrator can install map2qcf for \
all users; without those rights, install it for yourself (/CurrentUser)."
LangString AtRestart ${LANG_RUSSIAN} "Некоторые файлы map2qcf заняты другой программой; они \
будут удалены при следующей перезагрузке."
LangString AtRestart ${LANG_ENGLISH} "Some files of map2qcf are held by another program; \
they will be removed at the next restart."

; Refuses when a program of FOLDER is running: Windows lets no one write to the file of a
; running program, so a program that cannot be opened for writing runs (the window or the
; command, from this folder). Asks the user to close it, retry or cancel; a silent run
; cancels. Cancelling aborts the install or uninstall with nothing changed (exit code 2).
!macro REFUSE_WHILE_RUNNING_FUNCTION PREFIX
Function ${PREFIX}refuseWhileRunning
    Exch $R9
    Push $0
    retry:
    ClearErrors
    IfFileExists "$R9\map2qcf-gui.exe" 0 +4
        FileOpen $0 "$R9\map2qcf-gui.exe" a
        IfErrors running
        FileClose $0
    IfFileExists "$R9\map2qcf.exe" 0 +4
        FileOpen $0 "$R9\map2qcf.exe" a
        IfErrors running
        FileClose $0
    Pop $0
    Pop $R9
    Return
    running:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort
FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING_FUNCTION ""
!insertmacro REFUSE_WHILE_RUNNING_FUNCTION "un."

!macro REFUSE_WHILE_RUNNING FOLDER
    Push "${FOLDER}"
    !ifdef __UNINSTALL__
        Call un.refuseWhileRunning
    !else
        Call refuseWhileRunning
    !endif
!macroend

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "$(Needs64Bit)" /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    StrCpy $chosenFolder $INSTDIR
    !insertmacro MULTIUSER_INIT
FunctionEnd

Function refuseForLackOfRights
    SetErrorLevel 2
    Quit
FunctionEnd

Function un.refuseForLackOfRights
    SetErrorLevel 2
    Quit
FunctionEnd

; Called by the MultiUser header each time it sets the install mode and its default folder.
Function keepChosenFolder
    ${If} $chosenFolder != ""
        StrCpy $INSTDIR $chosenFolder
    ${EndIf}
FunctionEnd

Function startWindowAsUser
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\map2qcf-gui.exe"'
FunctionEnd

Function showManualAsUser
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\manual.txt"'
FunctionEnd

; An older version over a newer one only when the user says so (never silently).
Function refuseDowngrade
    ReadRegStr $R8 SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
    ${If} $R8 == ""
        Return
    ${EndIf}
    ${VersionCompare} $R8 "${VERSION}" $0
    ${If} $0 == 1
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(NewerInstalled)" /SD IDNO IDYES replace
        SetErrorLevel 2
        Abort
    ${EndIf}
    replace:
FunctionEnd

; The folders the install will make: from $INSTDIR up to the highest that does not exist yet.
; Installing again into the installed folder keeps what the first install made.
Function findFoldersToMake
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        ReadRegStr $madeFolder SHCTX "${UNINSTALL_KEY}" "MadeFolder"
        Return
    ${EndIf}
    StrCpy $madeFolder ""
    StrCpy $0 $INSTDIR
    ${DoWhile} $0 != ""
        IfFileExists "$0\*.*" 0 +2
            ${Break}
        StrCpy $madeFolder $0
        ${GetParent} $0 $0
    ${Loop}
    ${If} $madeFolder == $INSTDIR
        StrCpy $madeFolder ""
    ${EndIf}
FunctionEnd

; The installed version goes first, with its own uninstaller: its files (those this version
; no longer has among them), its uninstall entry, its registry keys.
Function removeInstalledVersion
    ReadRegStr $R9 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R9 == ""
    ${OrIfNot} ${FileExists} "$R9\uninstall.exe"
        Return
    ${EndIf}
    ${If} $R9 != $INSTDIR
        !insertmacro REFUSE_WHILE_RUNNING $R9
    ${EndIf}
    ClearErrors
    StrCpy $0 ""
    ExecWait '"$R9\uninstall.exe" /S _?=$R9' $0
    ${If} ${Errors}
    ${OrIf} $0 != 0
    ${AndIf} $0 != 3010
        MessageBox MB_ICONSTOP "$(OldNotRemoved)" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    Delete "$R9\uninstall.exe"
    RMDir "$R9"
FunctionEnd

Section "map2qcf"
    !insertmacro REFUSE_WHILE_RUNNING $INSTDIR
    Call refuseDowngrade
    Call findFoldersToMake
    Call removeInstalledVersion

    !include "${FILES}"
    ; A copy the zip unpacked here before is an installed one from now on.
    Delete "$INSTDIR\${MARKER}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\map2qcf.lnk" "$INSTDIR\map2qcf-gui.exe" "" \
        "$INSTDIR\map2qcf-gui.exe" 0
    CreateShortCut "$SMPROGRAMS\${MANUAL_LINK}" "$INSTDIR\manual.txt"
    ; A console in the user's folder whose PATH starts with the program's folder, so that
    ; map2qcf.exe works there by name; the system's PATH stays as it is.
    CreateShortCut "$SMPROGRAMS\${PROMPT_LINK}" "$SYSDIR\cmd.exe" \
        '/k "cd /d "%USERPROFILE%" && set "PATH=$INSTDIR;%PATH%" && map2qcf.exe --help"' \
        "$INSTDIR\map2qcf.exe" 0

    WriteRegStr SHCTX "${VERB_KEY}" "MUIVerb" "$(VerbText)"
    WriteRegStr SHCTX "${VERB_KEY}" "Icon" "$INSTDIR\map2qcf-gui.exe,0"
    WriteRegStr SHCTX "${VERB_KEY}\command" "" '"$INSTDIR\map2qcf-gui.exe" "%1"'
    WriteRegStr SHCTX "${APPLICATION_KEY}" "FriendlyAppName" "map2qcf"
    WriteRegStr SHCTX "${APPLICATION_KEY}\SupportedTypes" ".map" ""
    WriteRegStr SHCTX "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\map2qcf-gui.exe" "%1"'

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "map2qcf ${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\map2qcf-gui.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "the map2qcf authors"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    ${If} $madeFolder != ""
        WriteRegStr SHCTX "${UNINSTALL_KEY}" "MadeFolder" "$madeFolder"
    ${EndIf}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0

    ; Explorer rereads the file associations.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Function un.onInit
    SetRegView 64
    StrCpy $ownFolder $INSTDIR
    !insertmacro MULTIUSER_UNINIT
    ; Installed for the user or for all users: the uninstall entry that names this folder says.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $ownFolder
        Call un.MultiUser.InstallMode.CurrentUser
    ${ElseIf} $1 == $ownFolder
        Call un.MultiUser.InstallMode.AllUsers
        ${If} $MultiUser.InstallMode != "AllUsers"
            MessageBox MB_ICONSTOP "$(NeedsAdmin)" /SD IDOK
            SetErrorLevel 2
            Quit
        ${EndIf}
    ${EndIf}
FunctionEnd

; The uninstaller removes its own folder, whatever folder the registry remembers.
Function un.keepOwnFolder
    StrCpy $INSTDIR $ownFolder
FunctionEnd

; Removes FOLDER once empty; when a file in it could only be scheduled for removal at the next
; restart, the folder is scheduled after it. A folder the user keeps a file in stays.
!macro REMOVE_FOLDER FOLDER
    RMDir "${FOLDER}"
    ${If} ${RebootFlag}
    ${AndIf} ${FileExists} "${FOLDER}\*.*"
        RMDir /REBOOTOK "${FOLDER}"
    ${EndIf}
!macroend

; Removes what the installer put there and nothing else: its files one by one, each folder
; only once empty (a file the user saved beside the program stays, with its folder), then the
; folders the installer made above it. A file another program holds goes at the next restart.
Section "Uninstall"
    !insertmacro REFUSE_WHILE_RUNNING $INSTDIR
    ReadRegStr $madeFolder SHCTX "${UNINSTALL_KEY}" "MadeFolder"

    !include "${UNFILES}"
    ; Run in place (_?=FOLDER, as an install over this one runs it), the uninstaller is held by
    ; itself: it stays for its caller to delete.
    Delete "$INSTDIR\uninstall.exe"
    !insertmacro REMOVE_FOLDER "$INSTDIR"
    ${If} $madeFolder != ""
        StrCpy $0 $INSTDIR
        ${Do}
            ${GetParent} $0 $0
            ${IfThen} $0 == "" ${|} ${ExitDo} ${|}
            RMDir "$0"
        ${LoopUntil} $0 == $madeFolder
    ${EndIf}

    Delete "$SMPROGRAMS\map2qcf.lnk"
    Delete "$SMPROGRAMS\${MANUAL_LINK}"
    Delete "$SMPROGRAMS\${PROMPT_LINK}"

    DeleteRegKey SHCTX "${VERB_KEY}"
    ; The parents only when nothing else hangs there.
    DeleteRegKey /ifempty SHCTX "Software\Classes\SystemFileAssociations\.map\shell"
    DeleteRegKey /ifempty SHCTX "Software\Classes\SystemFileAssociations\.map"
    DeleteRegKey /ifempty SHCTX "Software\Classes\SystemFileAssociations"
    DeleteRegKey SHCTX "${APPLICATION_KEY}"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"

    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    IfRebootFlag 0 +3
        MessageBox MB_ICONINFORMATION "$(AtRestart)" /SD IDOK
        SetErrorLevel 3010
SectionEnd
