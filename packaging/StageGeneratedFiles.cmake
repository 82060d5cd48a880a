# Runs at install time of the "deb" component (see cmake/Packaging.cmake):
# renders the PNG icon, gzips the manual pages and the changelog, and strips
# the binaries when CPack asks for it (CPACK_STRIP_FILES).
# Expects REBONDO_PACKAGING_DIR and REBONDO_STRIP.

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

function(rebondo_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "packaging: '${command}' failed (${status}): ${error}")
    endif()
endfunction()

function(rebondo_gzip source destination)
    get_filename_component(folder "${destination}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    execute_process(COMMAND gzip -9 -n -c "${source}" OUTPUT_FILE "${destination}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "packaging: gzip of ${source} failed")
    endif()
    file(CHMOD "${destination}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    message(STATUS "Installing: ${destination}")
endfunction()

# The 256 x 256 icon, rendered from the scalable one.
find_program(rebondo_rsvg rsvg-convert)
if(NOT rebondo_rsvg)
    message(FATAL_ERROR "packaging: rsvg-convert is missing (Debian package librsvg2-bin; scripts/setup.sh installs it)")
endif()
set(png "${root}/share/icons/hicolor/256x256/apps/rebondo.png")
file(MAKE_DIRECTORY "${root}/share/icons/hicolor/256x256/apps")
rebondo_run("${rebondo_rsvg}" --width 256 --height 256 --format png
            --output "${png}" "${REBONDO_PACKAGING_DIR}/rebondo.svg")
file(CHMOD "${png}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
message(STATUS "Installing: ${png}")

foreach(page rebondo rebondo-render)
    rebondo_gzip("${REBONDO_PACKAGING_DIR}/${page}.1" "${root}/share/man/man1/${page}.1.gz")
endforeach()
rebondo_gzip("${REBONDO_PACKAGING_DIR}/changelog" "${root}/share/doc/rebondo/changelog.gz")

# What dh_strip does: drop the symbols and the notes no user needs.
if(CMAKE_INSTALL_DO_STRIP)
    file(GLOB_RECURSE binaries
         "${root}/bin/*"
         "${root}/lib/lv2/Rebondo.lv2/*.so"
         "${root}/lib/vst3/Rebondo.vst3/*.so")
    foreach(binary IN LISTS binaries)
        rebondo_run("${REBONDO_STRIP}" --strip-unneeded
                    --remove-section=.comment --remove-section=.note "${binary}")
        message(STATUS "Stripped: ${binary}")
    endforeach()
endif()

# In a staging tree (CPack installs into DESTDIR) the package's folders are
# 0755 whatever the umask of whoever builds it. Only its own folders and
# their parents are touched (these are 0755 on any Debian system anyway).
if(NOT "$ENV{DESTDIR}" STREQUAL "")
    file(GLOB_RECURSE folders LIST_DIRECTORIES true
         "${root}/lib/lv2/Rebondo.lv2/*" "${root}/lib/vst3/Rebondo.vst3/*")
    foreach(leaf bin lib/lv2/Rebondo.lv2 lib/vst3/Rebondo.vst3 share/applications
                 share/doc/rebondo share/icons/hicolor/256x256/apps
                 share/icons/hicolor/scalable/apps share/man/man1)
        set(path "${leaf}")
        while(NOT path STREQUAL "")
            list(APPEND folders "${root}/${path}")
            get_filename_component(path "${path}" DIRECTORY)
        endwhile()
    endforeach()
    list(APPEND folders "${root}")
    list(REMOVE_DUPLICATES folders)
    foreach(folder IN LISTS folders)
        if(IS_DIRECTORY "${folder}")
            file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                 GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        endif()
    endforeach()
endif()
