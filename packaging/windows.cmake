# The Windows packages: a ZIP that runs as unpacked and, with the window, an NSIS installer.
# Both hold the programs, the Qt DLLs and plug-ins the window loads, the mingw-w64 run-time
# DLLs that Qt needs, the README and the licence texts.
install(TARGETS lanspotter-scan RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
foreach(license LICENSE LICENSE.txt LICENSE.md COPYING)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${license})
    install(FILES ${PROJECT_SOURCE_DIR}/${license} DESTINATION .)
  endif()
endforeach()

set(CPACK_GENERATOR "ZIP")
if(TARGET lanspotter)
  install(TARGETS lanspotter RUNTIME DESTINATION .)
  # What the window loads besides Windows' own DLLs (checked by the ZIP's test under Wine,
  # which puts nothing else on the path). PNG is built into Qt6Gui: no image format plug-in.
  set(qt ${LANSPOTTER_QT_MINGW_PREFIX})
  install(FILES ${qt}/bin/Qt6Core.dll ${qt}/bin/Qt6Gui.dll ${qt}/bin/Qt6Widgets.dll
                ${qt}/bin/Qt6Network.dll DESTINATION .)
  install(FILES ${qt}/plugins/platforms/qwindows.dll DESTINATION platforms)
  install(FILES ${qt}/plugins/styles/qwindowsvistastyle.dll DESTINATION styles)
  # Qt's DLLs use the shared C++ run-time of the compiler they were built with.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                  OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
                  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_file(LANSPOTTER_WINPTHREAD_DLL libwinpthread-1.dll
            PATHS /usr/${LANSPOTTER_MINGW_TRIPLET}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  foreach(dll ${libstdcxx} ${libgcc} ${LANSPOTTER_WINPTHREAD_DLL})
    if(NOT IS_ABSOLUTE ${dll} OR NOT EXISTS ${dll})
      message(FATAL_ERROR "mingw-w64 run-time DLL not found: ${dll}")
    endif()
  endforeach()
  # Debian's copies carry their debug information (libstdc++-6.dll is 24 MB of it), which
  # CPACK_STRIP_FILES leaves on files that are not targets of this build.
  set(runtime_dir ${CMAKE_CURRENT_BINARY_DIR}/mingw-runtime)
  file(MAKE_DIRECTORY ${runtime_dir})
  set(runtime_dlls)
  foreach(dll ${libstdcxx} ${libgcc} ${LANSPOTTER_WINPTHREAD_DLL})
    get_filename_component(name ${dll} NAME)
    execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${runtime_dir}/${name} ${dll}
                    RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR "cannot strip ${dll}")
    endif()
    list(APPEND runtime_dlls ${runtime_dir}/${name})
  endforeach()
  install(FILES ${runtime_dlls} DESTINATION .)
  # Qt is under the LGPL 3 (which builds on the GPL 3); the notice says where its source is.
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/windows/QT-LICENSE-NOTICE.txt DESTINATION licenses)
  install(FILES /usr/share/common-licenses/LGPL-3 RENAME LGPL-3.txt DESTINATION licenses)
  install(FILES /usr/share/common-licenses/GPL-3 RENAME GPL-3.txt DESTINATION licenses)

  find_program(LANSPOTTER_MAKENSIS makensis)
  if(LANSPOTTER_MAKENSIS)
    list(APPEND CPACK_GENERATOR "NSIS")
  else()
    message(STATUS "No installer: makensis not found (scripts/deps.sh windows installs nsis)")
  endif()
endif()

set(CPACK_PACKAGE_NAME "lanspotter")
set(CPACK_PACKAGE_VENDOR "LanSpotter developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_SYSTEM_NAME "win64")
# The debug information would make up most of the download.
set(CPACK_STRIP_FILES ON)

# The installer: per machine into Program Files\LanSpotter, one Start-menu shortcut, one entry
# among the installed programs under a key without the version, so that a newer version
# replaces the older one's entry (the older one is uninstalled first, silently with /S too).
# The uninstaller removes what was installed; the settings in %LOCALAPPDATA% stay.
set(CPACK_PACKAGE_INSTALL_DIRECTORY "LanSpotter")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "LanSpotter")
set(CPACK_NSIS_PACKAGE_NAME "LanSpotter")
set(CPACK_NSIS_DISPLAY_NAME "LanSpotter")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
set(CPACK_PACKAGE_EXECUTABLES "lanspotter;LanSpotter")
set(CPACK_NSIS_INSTALLED_ICON_NAME "lanspotter.exe")
set(CPACK_NSIS_MUI_ICON ${CMAKE_BINARY_DIR}/src/gui/lanspotter.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_BINARY_DIR}/src/gui/lanspotter.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
# A 64-bit installer: it sees the 64-bit registry and Program Files as the programs do.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
# The ZIP unpacks into a folder of its own; the installer is named as a setup program.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/windows/cpack_generators.cmake)
include(CPack)
