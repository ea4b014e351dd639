; The Sulo installer for Windows: makensis -DSULO_EXE=<sulo.exe>
;   -DSULO_CONFIGURATION=<shipped configuration> -DSULO_VERSION=<x.y> -DOUTFILE=<installer>
;   [-DSULO_EDSDK_DLL_LIST=<build>/sulo-sdk-dlls.nsh] [-DSULO_32BIT]
;
; Installs the program and its shipped configuration into Program Files, a
; Start-menu entry, and the uninstaller with its Add/Remove Programs entry.
; The uninstaller takes away the program only: the configuration, the trace
; log and every picture stay where they are, wherever they were kept.
;
; The program built on the camera maker's SDK needs the SDK's DLLs beside it:
; SULO_EDSDK_DLL_LIST names the list of them that the SDK build writes
; (sulo-sdk-dlls.nsh, from its SULO_EDSDK_DLLS folder or its stand-in DLLs).
; Each is installed with the program and removed with it by name, so that no
; other DLL someone put in the folder goes with them.
;
; A 64-bit installer for the 64-bit program: it needs no 32-bit subsystem to
; run (WoW64, or wine32 under Wine). SULO_32BIT makes the 32-bit program's
; installer, into the 32-bit Program Files.
!ifdef SULO_32BIT
  Target x86-unicode
  !define PROGRAM_FILES "$PROGRAMFILES32"
  !define REGISTRY_VIEW 32
!else
  Target amd64-unicode
  !define PROGRAM_FILES "$PROGRAMFILES64"
  !define REGISTRY_VIEW 64
!endif
SetCompressor /SOLID lzma
!ifdef SULO_EDSDK_DLL_LIST
  !include "${SULO_EDSDK_DLL_LIST}"
!endif

!ifndef SULO_VERSION
  !define SULO_VERSION "0.1"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sulo"

Name "Sulo"
OutFile "${OUTFILE}"
InstallDir "${PROGRAM_FILES}\Sulo"
RequestExecutionLevel admin
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView ${REGISTRY_VIEW}
FunctionEnd

Function un.onInit
  SetRegView ${REGISTRY_VIEW}
FunctionEnd

Section "Sulo"
  SetOutPath "$INSTDIR"
  File "/oname=sulo.exe" "${SULO_EXE}"
!ifdef SULO_EDSDK_DLL_LIST
  !insertmacro SuloInstallSdkDlls
!endif
  ; The shipped settings for a first start; a configuration already there
  ; (an update over an installed booth) is the operator's and stays.
  SetOverwrite off
  File "/oname=sulo.configuration" "${SULO_CONFIGURATION}"
  SetOverwrite on
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Sulo.lnk" "$INSTDIR\sulo.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Sulo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${SULO_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Sulo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\sulo.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Only what the installer put there. The configuration and the log beside
  ; the program (or in the user's Local AppData) and the pictures are kept;
  ; the folder goes only when nothing is left in it.
  Delete "$INSTDIR\sulo.exe"
!ifdef SULO_EDSDK_DLL_LIST
  !insertmacro SuloRemoveSdkDlls
!endif
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Sulo.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
