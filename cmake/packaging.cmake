# make install and make deb, from the Linux builds: the release ulk, both
# modules (made by the win32 and win64 builds, found in build/ unless given),
# the manual page, the bash completion and the copyright notice. Everything
# goes under the prefix; ulk finds the modules at ../share/zorvex-sfx beside
# itself, so the layout below is the one it looks for.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  set(ULK_MODULE_WIN32 ${PROJECT_SOURCE_DIR}/build/win32/ulksfx.exe CACHE FILEPATH "i686 module to install")
  set(ULK_MODULE_WIN64 ${PROJECT_SOURCE_DIR}/build/win64/ulksfx.exe CACHE FILEPATH "x86_64 module to install")
  # Installing builds nothing: the Makefile builds what is installed, and the
  # release build's benchmarks stay out of it.
  set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
  # The C++ runtime inside ulk: the package then needs nothing beyond libc.
  if(NOT ULK_SANITIZE AND NOT ULK_FUZZ)
    target_link_options(ulk PRIVATE -static-libstdc++ -static-libgcc)
  endif()

  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/ulk.1.gz
    COMMAND gzip -9n < ${PROJECT_SOURCE_DIR}/dist/ulk.1 > ${CMAKE_BINARY_DIR}/ulk.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/dist/ulk.1)
  add_custom_target(ulk_man ALL DEPENDS ${CMAKE_BINARY_DIR}/ulk.1.gz)

  install(TARGETS ulk RUNTIME DESTINATION bin)
  install(FILES ${ULK_MODULE_WIN32} DESTINATION share/zorvex-sfx RENAME ulksfx-win32.exe)
  install(FILES ${ULK_MODULE_WIN64} DESTINATION share/zorvex-sfx RENAME ulksfx-win64.exe)
  install(FILES ${CMAKE_BINARY_DIR}/ulk.1.gz DESTINATION share/man/man1)
  install(FILES dist/completion/ulk DESTINATION share/bash-completion/completions)
  install(FILES dist/copyright DESTINATION share/doc/zorvex-sfx)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME zorvex-sfx)
  set(CPACK_PACKAGE_VENDOR "Zorvex SFX developers")
  set(CPACK_PACKAGE_CONTACT "Zorvex SFX developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "archiver and builder of self-extracting Windows installers")
  set(CPACK_PACKAGE_DESCRIPTION "ulk lists, tests, extracts and creates ULK archives. With --sfx it puts a
self-extracting installer module (for 32-bit or 64-bit Windows, both
included) in front of the archive, which becomes an installer that runs the
script kept in the archive comment.")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endif()
