# Installs the build into a fresh prefix and checks what is there:
#   cmake -DBUILD_DIR=<build> -DPREFIX=<prefix> -DSOURCE_DIR=<source> -DAPP_ID=<id>
#         [-DREAL_DEVICES=ON] [-DDESKTOP_FILE_VALIDATE=<tool>] [-DAPPSTREAMCLI=<tool>] -P InstallTest.cmake
# REAL_DEVICES: the build has the libgphoto2 program, installed as bin/sulo
# beside the simulated bin/sulo-simulated.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

# Exactly these files: nothing else (no configuration beside the program, the
# one a build folder has).
set(expected
  bin/sulo-simulated
  lib/udev/rules.d/70-sulo-board.rules
  share/applications/${APP_ID}.Simulated.desktop
  share/doc/sulo/changelog.gz
  share/doc/sulo/copyright
  share/icons/hicolor/256x256/apps/${APP_ID}.png
  share/icons/hicolor/scalable/apps/${APP_ID}.svg
  share/man/man1/sulo.1.gz
  share/man/man1/sulo-simulated.1.gz
  share/metainfo/${APP_ID}.metainfo.xml
  share/sulo/default.configuration)
set(programs sulo-simulated)
set(entries ${APP_ID}.Simulated.desktop)
if(REAL_DEVICES)
  list(APPEND expected bin/sulo share/applications/${APP_ID}.desktop)
  list(APPEND programs sulo)
  list(APPEND entries ${APP_ID}.desktop)
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files differ\n  expected: ${expected}\n  installed: ${installed}")
endif()

set(failures "")
foreach(program IN LISTS programs)
  execute_process(COMMAND test -x "${PREFIX}/bin/${program}" RESULT_VARIABLE result)
  if(result)
    list(APPEND failures "bin/${program} is not executable")
  endif()
endforeach()
# Which program is which: the simulated one carries the simulated camera's
# model name, the real-device one libgphoto2's calls.
file(STRINGS "${PREFIX}/bin/sulo-simulated" simulated_marks REGEX "Sulo simulated camera" LIMIT_COUNT 1)
if(NOT simulated_marks)
  list(APPEND failures "bin/sulo-simulated is not the simulated booth")
endif()
if(REAL_DEVICES)
  file(STRINGS "${PREFIX}/bin/sulo" real_marks REGEX "gp_camera_capture_preview" LIMIT_COUNT 1)
  file(STRINGS "${PREFIX}/bin/sulo" fake_marks REGEX "Sulo simulated camera" LIMIT_COUNT 1)
  if(NOT real_marks OR fake_marks)
    list(APPEND failures "bin/sulo is not the libgphoto2 program")
  endif()
endif()
file(READ "${PREFIX}/share/man/man1/sulo.1.gz" page_magic LIMIT 2 HEX)
file(READ "${PREFIX}/share/man/man1/sulo-simulated.1.gz" alias_magic LIMIT 2 HEX)
if(NOT IS_SYMLINK "${PREFIX}/share/man/man1/sulo-simulated.1.gz" OR NOT alias_magic STREQUAL page_magic)
  list(APPEND failures "sulo-simulated(1) does not lead to sulo(1)")
endif()
file(SHA256 "${PREFIX}/share/sulo/default.configuration" shipped)
file(SHA256 "${SOURCE_DIR}/resources/default.configuration" source)
if(NOT shipped STREQUAL source)
  list(APPEND failures "share/sulo/default.configuration is not the shipped settings")
endif()
# The PNG's header: width and height 256.
file(READ "${PREFIX}/share/icons/hicolor/256x256/apps/${APP_ID}.png" size OFFSET 16 LIMIT 8 HEX)
if(NOT size STREQUAL "0000010000000100")
  list(APPEND failures "the 256 px icon is ${size}")
endif()
file(READ "${PREFIX}/share/applications/${APP_ID}.Simulated.desktop" desktop)
if(NOT desktop MATCHES "\nExec=sulo-simulated\n" OR NOT desktop MATCHES "\nIcon=${APP_ID}\n"
   OR NOT desktop MATCHES "\nName=[^\n]*simulated[^\n]*training"
   OR NOT desktop MATCHES "\nName\\[ko\\]=[^\n]*시뮬레이션")
  list(APPEND failures "the simulated booth's entry does not start sulo-simulated under a name that says so")
endif()
if(REAL_DEVICES)
  file(READ "${PREFIX}/share/applications/${APP_ID}.desktop" desktop)
  if(NOT desktop MATCHES "\nExec=sulo\n" OR NOT desktop MATCHES "\nIcon=${APP_ID}\n" OR NOT desktop MATCHES "\nName=Sulo\n")
    list(APPEND failures "the desktop entry does not start sulo with its icon")
  endif()
endif()
file(READ "${PREFIX}/lib/udev/rules.d/70-sulo-board.rules" rules)
foreach(vendor 0403 1a86 10c4 067b)
  if(NOT rules MATCHES "ATTRS{idVendor}==\"${vendor}\"[^\n]*ENV{ID_MM_DEVICE_IGNORE}=\"1\", TAG\\+=\"uaccess\"")
    list(APPEND failures "the udev rule does not give the ${vendor} bridge to the seat's user")
  endif()
endforeach()
# The compressed documents are whole gzip files.
foreach(doc share/man/man1/sulo.1.gz share/doc/sulo/changelog.gz)
  file(READ "${PREFIX}/${doc}" magic LIMIT 2 HEX)
  if(NOT magic STREQUAL "1f8b")
    list(APPEND failures "${doc} is not compressed")
  endif()
endforeach()

if(DESKTOP_FILE_VALIDATE)
  foreach(entry IN LISTS entries)
    execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${PREFIX}/share/applications/${entry}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(result OR out)
      list(APPEND failures "desktop-file-validate ${entry}: ${out}")
    endif()
  endforeach()
endif()
if(APPSTREAMCLI)
  execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result)
    list(APPEND failures "appstreamcli validate: ${out}")
  endif()
endif()

file(REMOVE_RECURSE "${PREFIX}")
if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "installed tree:\n  ${failures}")
endif()
