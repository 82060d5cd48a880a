# The Debian package: `cmake --build build --target package` writes
# build/rebondo_<version>_amd64.deb (CPack's DEB generator).
#
# Everything the package holds is installed by rules of one component,
# "deb", marked EXCLUDE_FROM_ALL: a plain `cmake --install build` never runs
# them (it keeps copying the plug-ins to ~/.lv2 and ~/.vst3, see Install.cmake),
# and CPack installs that component alone, below /usr (its default for a
# Debian package), so the absolute destinations of the user's install never
# reach the package.
# `cmake --install build --component deb --prefix /some/folder` shows the
# package's tree without building it.

set(REBONDO_PACKAGE_COMPONENT deb)
set(REBONDO_PACKAGING_DIR "${CMAKE_CURRENT_SOURCE_DIR}/packaging")
set(REBONDO_ARTEFACTS "${CMAKE_BINARY_DIR}/Rebondo_artefacts/$<CONFIG>")

set(rebondo_deb COMPONENT ${REBONDO_PACKAGE_COMPONENT} EXCLUDE_FROM_ALL)
set(rebondo_data_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(rebondo_program_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The packaged binaries resolve every symbol at load time, so that the
# relocation table can be made read-only (what Debian's hardening asks for).
foreach(target Rebondo_Standalone Rebondo_LV2 Rebondo_VST3 rebondo-render)
    if(TARGET ${target})
        target_link_options(${target} PRIVATE "LINKER:-z,relro,-z,now")
    endif()
endforeach()

# Programs: the standalone app is built as "Rebondo"; on the path it is "rebondo".
if(TARGET Rebondo_Standalone)
    install(PROGRAMS "$<TARGET_FILE:Rebondo_Standalone>" DESTINATION bin RENAME rebondo ${rebondo_deb})
endif()
if(TARGET rebondo-render)
    install(PROGRAMS "$<TARGET_FILE:rebondo-render>" DESTINATION bin ${rebondo_deb})
endif()

# Plug-in bundles in the folders hosts search on Debian. The shared objects
# inside are loaded, never run, so they get data permissions (0644).
foreach(format LV2 VST3)
    if(TARGET Rebondo_${format})
        string(TOLOWER "${format}" lower)
        install(DIRECTORY "${REBONDO_ARTEFACTS}/${format}/Rebondo.${lower}"
                DESTINATION lib/${lower}
                FILE_PERMISSIONS ${rebondo_data_permissions}
                DIRECTORY_PERMISSIONS ${rebondo_program_permissions}
                ${rebondo_deb})
    endif()
endforeach()

# Menu entry, icons, manual pages, copyright.
install(FILES "${REBONDO_PACKAGING_DIR}/rebondo.desktop"
        DESTINATION share/applications PERMISSIONS ${rebondo_data_permissions} ${rebondo_deb})
install(FILES "${REBONDO_PACKAGING_DIR}/rebondo.svg"
        DESTINATION share/icons/hicolor/scalable/apps PERMISSIONS ${rebondo_data_permissions} ${rebondo_deb})
install(FILES "${REBONDO_PACKAGING_DIR}/copyright"
        DESTINATION share/doc/rebondo PERMISSIONS ${rebondo_data_permissions} ${rebondo_deb})

# Files made while the package is staged, so that a normal build needs
# neither rsvg-convert nor gzip: the 256 x 256 icon rendered from the SVG,
# and the manual pages and the changelog gzipped the way Debian wants them
# (-9, no name or time stamp inside, so the package is reproducible).
install(CODE "
    set(REBONDO_PACKAGING_DIR \"${REBONDO_PACKAGING_DIR}\")
    set(REBONDO_STRIP \"${CMAKE_STRIP}\")
" ${rebondo_deb})
install(SCRIPT "${REBONDO_PACKAGING_DIR}/StageGeneratedFiles.cmake" ${rebondo_deb})

# CPack: one package from the "deb" component only.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rebondo)
set(CPACK_PACKAGE_VENDOR "Orvanta")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "generative MIDI instrument driven by a 2-D physics world")
set(CPACK_PACKAGE_DESCRIPTION
"Rebondo makes no sound of its own: every note played launches a ball into a
funnel of two walls in a small physics world, and every bounce sends out the
next step of an arpeggiated pattern as a MIDI note, folded onto a chosen note
set. Held keys keep notes ringing, released keys give them a length, balls
rotate over the allowed MIDI channels, and the modulation wheel can move the
walls or drive gravity, decay or time.

This package holds the standalone application, the LV2 and VST3 plug-ins,
and rebondo-render, which plays a MIDI file through the instrument offline.")
set(CPACK_PACKAGE_CONTACT "Orvanta <packages@orvanta.audio>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://orvanta.audio")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Rebondo;${REBONDO_PACKAGE_COMPONENT};/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# gzip: xz makes a Debug build's package a third smaller (8.0 against
# 11.8 MB) but takes minutes instead of seconds on a busy two-core machine.
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# `--target package_source`: the sources without build folders or git.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/[.]git/" "/[.]git$")
include(CPack)

# The built package, unpacked and tried (skipped, exit 77, until
# `--target package` has built it).
if(REBONDO_BUILD_TESTS)
    find_program(REBONDO_DPKG dpkg)
    set(REBONDO_DEB_ARCH amd64)
    if(REBONDO_DPKG)
        execute_process(COMMAND "${REBONDO_DPKG}" --print-architecture
                        OUTPUT_VARIABLE REBONDO_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    set(REBONDO_DEB "${CMAKE_BINARY_DIR}/rebondo_${PROJECT_VERSION}_${REBONDO_DEB_ARCH}.deb")
    set(rebondo_built_files)
    foreach(target Rebondo_Standalone Rebondo_LV2 Rebondo_VST3 rebondo-render)
        if(TARGET ${target})
            list(APPEND rebondo_built_files "$<TARGET_FILE:${target}>")
        endif()
    endforeach()
    add_test(NAME PackageCheck
        COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tools/e2e/package_check.sh"
                "${REBONDO_DEB}" "${PROJECT_VERSION}" ${rebondo_built_files})
    set_tests_properties(PackageCheck PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endif()

# The package's rules must not leak into a plain `cmake --install build`.
if(REBONDO_BUILD_TESTS AND TARGET Rebondo_LV2 AND TARGET Rebondo_VST3)
    add_test(NAME UserInstall
        COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tools/e2e/user_install_check.sh"
                "${CMAKE_BINARY_DIR}" "${REBONDO_PLUGIN_HOME}")
    set_tests_properties(UserInstall PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
