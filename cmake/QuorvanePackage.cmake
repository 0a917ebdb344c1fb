# The Debian packages: cpack -G DEB in a build folder (cpack --preset release).
# Together they hold what cmake --install puts under /usr: quorvane everything but
# the video module, quorvane-video that module, so FFmpeg's libraries are never a
# dependency of the program itself, only recommended with the module. Their
# run-time dependencies come from the shared libraries each holds (dpkg-shlibdeps).

set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_CONTACT "Tarnwick <support@quorvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "overlay several images so that all of them can be seen at once")
# The extended description, in lines short enough for a terminal.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Quorvane lays an ordered list of image files on top of each other: every"
    "image is averaged into the composite so far, and output.bmp is written"
    "after every step. The list is gathered in a window through a file dialog,"
    "a whole folder tree searched by extension, drag and drop or the bundled"
    "example images; quorvane-overlay runs the same overlay from scripts.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# Installed under a staging DESTDIR with the prefix it will have, so the launchers
# and the desktop entry are written for /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quorvane video)
set(CPACK_DEBIAN_QUORVANE_PACKAGE_NAME quorvane)
# Opening files, folders and web pages goes through xdg-open; Qt's own texts (the
# buttons of its dialogs) follow the locale with Qt's translations; on a Wayland
# desktop the window runs natively with Qt's Wayland platform; videos need the
# video module.
set(CPACK_DEBIAN_QUORVANE_PACKAGE_RECOMMENDS
    "xdg-utils, qt6-translations-l10n, qt6-wayland, quorvane-video")
# CPack puts the summary above each package's own description.
set(CPACK_DEBIAN_QUORVANE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_VIDEO_PACKAGE_NAME quorvane-video)
set(CPACK_DEBIAN_VIDEO_PACKAGE_DEPENDS "quorvane (= ${PROJECT_VERSION})")
string(JOIN "\n" CPACK_DEBIAN_VIDEO_DESCRIPTION
    "The time-lapse videos of Quorvane's runs: the module with which quorvane-overlay --video encodes the steps of a run"
    "as H.264 in MP4, VP9 in WebM or an animated WebP, using FFmpeg's libraries."
    "It is loaded only when a video is asked for.")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Two package builds of one commit give the same bytes: cpack takes the last
# commit's time (QuorvaneInstall.cmake) for the archive, and every staged file is
# given that time before it is packed (a file written at install time would carry
# the moment of packing).
set(quorvane_cpack_config "${PROJECT_BINARY_DIR}/QuorvaneCPackConfig.cmake")
file(WRITE "${quorvane_cpack_config}"
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
     "    set(ENV{SOURCE_DATE_EPOCH} ${QUORVANE_SOURCE_DATE_EPOCH})\n"
     "endif()\n")
set(CPACK_PROJECT_CONFIG_FILE "${quorvane_cpack_config}")
set(quorvane_cpack_stamp "${PROJECT_BINARY_DIR}/QuorvaneCPackStamp.cmake")
file(WRITE "${quorvane_cpack_stamp}" [=[
execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec
                        touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not date the staged files")
endif()
]=])
set(CPACK_PRE_BUILD_SCRIPTS "${quorvane_cpack_stamp}")

include(CPack)
