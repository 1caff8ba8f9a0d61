# The Windows package: a ZIP with the scanner (one self-contained .exe), its README and, once
# the project has one, the license text.
install(TARGETS lanspotter-scan RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
foreach(license LICENSE LICENSE.txt LICENSE.md COPYING)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${license})
    install(FILES ${PROJECT_SOURCE_DIR}/${license} DESTINATION .)
  endif()
endforeach()
if(TARGET lanspotter)
  install(TARGETS lanspotter RUNTIME DESTINATION .)
endif()

set(CPACK_GENERATOR "ZIP")
set(CPACK_PACKAGE_NAME "lanspotter")
set(CPACK_PACKAGE_VENDOR "LanSpotter developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_SYSTEM_NAME "win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The debug information would make up most of the download.
set(CPACK_STRIP_FILES ON)
include(CPack)
