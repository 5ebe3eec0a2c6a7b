# The Debian package: `cpack -G DEB` in a build directory (scripts/build-package.sh does
# the whole build) packs exactly what `cmake --install` installs, under /usr, plus the
# package's own documents (copyright, changelog). The runtime libraries come from
# dpkg-shlibdeps on the installed binary; only what the binary loads by name at run time
# (the GStreamer plugins behind the preview, the freedesktop sound theme) is listed here.

include(GNUInstallDirs)

# Directories made by the install rules get the mode Debian expects, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(SORVANE_PACKAGE_MAINTAINER "Sorvane developers <developers@sorvane.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(SORVANE_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/sorvane)
set(SORVANE_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)

# The Debian changelog, made from the version and release date above; Debian keeps it
# compressed without a time stamp so that the same sources give the same package.
execute_process(COMMAND date -u -R -d "${SORVANE_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE SORVANE_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE date_status)
if(NOT date_status EQUAL 0)
    message(FATAL_ERROR "Cannot read the release date ${SORVANE_RELEASE_DATE}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
    ${SORVANE_PACKAGING_DIR}/changelog @ONLY)
find_program(SORVANE_GZIP gzip REQUIRED)
execute_process(COMMAND ${SORVANE_GZIP} -9 -n -c ${SORVANE_PACKAGING_DIR}/changelog
    OUTPUT_FILE ${SORVANE_PACKAGING_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${SORVANE_PACKAGING_DIR}/changelog.gz
    DESTINATION ${SORVANE_PACKAGE_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME sorvane)
set(CPACK_PACKAGE_VENDOR "Sorvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SORVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut the pauses out of spoken-word recordings")
set(CPACK_PACKAGE_DESCRIPTION
    "Sorvane finds the pauses in podcasts, lectures, interviews and screen
recordings and writes a shortened copy with them cut out. It shows the
recording as a waveform with every pause marked, lets single pauses be kept,
previews the result with the pauses skipped and saves it as M4A, MPEG-4 or
QuickTime. A batch mode shortens whole folders and a command-line mode serves
scripts.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by name at run time, so invisible to dpkg-shlibdeps: Qt Multimedia's GStreamer
# backend needs the base, good and libav plugins to play the preview, and the completion
# sound is the freedesktop theme's "complete" event.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, sound-theme-freedesktop")
# Opening a finished file or its folder goes through xdg-open outside a desktop portal.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian keeps manual pages compressed; whatever the install rules put under share/man
# is compressed in the staging tree just before it is packed.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CompressManPages.cmake)

include(CPack)
