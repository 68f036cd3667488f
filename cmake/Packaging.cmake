# The Debian package (./setup.sh package): CPack's DEB generator over the install rules, so the
# package holds exactly what `cmake --install` installs, with its run-time dependencies worked
# out from the binaries by dpkg-shlibdeps. Chosen over a debian/ folder because the build and
# its install rules already live in CMake: nothing is described twice.

# What Debian's policy asks of every package: compressed manual pages and change log (a native
# package's changelog.gz), and the copyright file, in /usr/share/doc/reelcaster.
find_program(GZIP gzip REQUIRED)
set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
set(compressed)
foreach(page reelcaster.1 reelcaster-cli.1)
    add_custom_command(OUTPUT ${packaging_dir}/${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_dir}
        COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/resources/man/${page} > ${packaging_dir}/${page}.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/resources/man/${page})
    list(APPEND compressed ${packaging_dir}/${page}.gz)
endforeach()
add_custom_command(OUTPUT ${packaging_dir}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_dir}
    COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/resources/debian/changelog
            > ${packaging_dir}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/debian/changelog)
add_custom_target(package_files ALL DEPENDS ${compressed} ${packaging_dir}/changelog.gz)

install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/resources/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/reelcaster)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME reelcaster)
set(CPACK_PACKAGE_VERSION
    ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_VENDOR Morvane)
set(CPACK_PACKAGE_CONTACT "Morvane Reelcaster <reelcaster@morvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video converter: convert, cut, crop, watermark and merge")
# The lines under the summary, each shorter than 80 characters.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reelcaster converts video and sound files into MP4 (H.264, H.265), WebM\n"
    "(VP9), MKV (AV1), sound-only MP3, M4A and FLAC, or Flash video. It cuts\n"
    "clips, crops, puts a picture or text watermark on the picture, chooses\n"
    "sound tracks and subtitles, merges files and converts a whole list at\n"
    "once; the list survives a crash.\n"
    ".\n"
    "reelcaster-cli converts the same way from a terminal.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.morvane.com/reelcaster/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # reelcaster_0.1.0_amd64.deb
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
