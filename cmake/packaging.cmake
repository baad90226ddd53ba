# SPDX-License-Identifier: MIT
# The packages: a Debian package of both programs (cpack -G DEB), clean
# under lintian, and a ZIP file for Windows (cpack -G ZIP in the Windows
# build).  Both carry stripped programs and the licence.

set(COEF_PACKAGE_MAINTAINER "coeftools maintainers <coeftools@example.org>"
    CACHE STRING "The Debian package's maintainer: whoever packages it")
set(CPACK_PACKAGE_NAME coeftools)
set(CPACK_PACKAGE_CONTACT "${COEF_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "coefficient tables for the DSP programs BLKCONV.ASM and QUADBFLY.ASM")
set(CPACK_STRIP_FILES ON)

# The licence's text, from the one LICENSE file.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)

if(WIN32)
  # The programs, the manual pages as HTML (made by mandoc, their examples
  # taken from the ZIP file's own folder), the licence and a README for
  # Windows users side by side in one folder; text files with CR LF, as
  # Notepad wants them.
  if(MANDOC)
    foreach(page xfercoef triglist)
      add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${page}.html
                         COMMAND ${CMAKE_COMMAND} -DPAGE=${PROJECT_SOURCE_DIR}/man/${page}.1
                                 -DOUTPUT=${CMAKE_BINARY_DIR}/${page}.html -DMANDOC=${MANDOC}
                                 -P ${PROJECT_SOURCE_DIR}/cmake/windows_manual.cmake
                         DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/windows_manual.cmake
                         VERBATIM)
      list(APPEND manual_pages ${CMAKE_BINARY_DIR}/${page}.html)
    endforeach()
    add_custom_target(manual_pages_html ALL DEPENDS ${manual_pages})
  endif()
  file(READ ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt readme_text)
  foreach(text licence_text readme_text)
    string(REPLACE "\n" "\r\n" ${text} "${${text}}")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/LICENSE.txt "${licence_text}")
  file(WRITE ${CMAKE_BINARY_DIR}/README.txt "${readme_text}")
  install(TARGETS xfercoef triglist RUNTIME DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/LICENSE.txt ${CMAKE_BINARY_DIR}/README.txt ${manual_pages} DESTINATION .)
  # The example that README.txt's commands use, and its plotting script.
  install(FILES ${PROJECT_SOURCE_DIR}/examples/lowpass63.txt ${PROJECT_SOURCE_DIR}/examples/plot_response.gp
          DESTINATION examples)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME coeftools-${PROJECT_VERSION}-win64)
else()
  include(GNUInstallDirs)
  include(CMakePackageConfigHelpers)
  install(TARGETS xfercoef triglist EXPORT coeftoolsTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The CMake package: find_package(coeftools) gives the programs and the
  # functions that make their tables at build time.
  set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/coeftools)
  install(EXPORT coeftoolsTargets NAMESPACE coeftools:: DESTINATION ${package_dir})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/coeftoolsConfig.cmake.in
                                ${CMAKE_BINARY_DIR}/coeftoolsConfig.cmake INSTALL_DESTINATION ${package_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/coeftoolsConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  install(FILES ${CMAKE_BINARY_DIR}/coeftoolsConfig.cmake ${CMAKE_BINARY_DIR}/coeftoolsConfigVersion.cmake
          DESTINATION ${package_dir})
  # The manual pages and the changelog compressed as Debian wants them: gzip
  # -9 without a name or a time stamp, so that the package is reproducible.
  set(doc_dir ${CMAKE_BINARY_DIR}/package-doc)
  file(MAKE_DIRECTORY ${doc_dir})
  foreach(source man/xfercoef.1 man/triglist.1 packaging/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${doc_dir}/${name}.gz
                       COMMAND gzip -9n < ${PROJECT_SOURCE_DIR}/${source} > ${doc_dir}/${name}.gz
                       DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
    list(APPEND compressed ${doc_dir}/${name}.gz)
  endforeach()
  add_custom_target(package_documents ALL DEPENDS ${compressed})
  install(FILES ${doc_dir}/xfercoef.1.gz ${doc_dir}/triglist.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The copyright file in Debian's machine-readable format.
  string(REGEX REPLACE "\n\n" "\n.\n" licence_body "${licence_text}")
  string(REGEX REPLACE "\n" "\n " licence_body "${licence_body}")
  string(REGEX REPLACE " $" "" licence_body "${licence_body}")
  file(WRITE ${doc_dir}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: coeftools\n"
       "\n"
       "Files: *\n"
       "Copyright: 2026 the coeftools authors\n"
       "License: Expat\n"
       " ${licence_body}")
  install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The example that the manual pages' commands use, and its plotting script.
  install(FILES ${PROJECT_SOURCE_DIR}/examples/lowpass63.txt ${PROJECT_SOURCE_DIR}/examples/plot_response.gp
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # The overrides are lintian's business, that is the Debian package's: a
  # component of their own that a plain cmake --install leaves out and the
  # package takes besides everything else.
  if(coef_static_programs)
    install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME coeftools
            COMPONENT lintian EXCLUDE_FROM_ALL)
    set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};coeftools;ALL;/" "${CMAKE_BINARY_DIR};coeftools;lintian;/")
  endif()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Statically linked programs need no shared library, so no scan (which
  # needs dpkg-shlibdeps and file, which the quick start's machine may lack).
  if(NOT coef_static_programs)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # The synopsis is the summary above; this is the long description.
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
         "xfercoef turns the taps of an FIR filter into the transfer-function\n"
         "coefficients that BLKCONV.ASM needs for block convolution with FFTs: it\n"
         "pads the taps with zeros, transforms them with a forward radix-2 FFT and\n"
         "writes the real and the imaginary parts to two files.  triglist writes the\n"
         "cosine and sine tables of the radix-4 FFT program QUADBFLY.ASM.\n"
         "Both answer a short dialogue or take the answers as arguments, and write\n"
         "plain text files in one fixed format, the same bytes on every platform.")
endif()
include(CPack)
