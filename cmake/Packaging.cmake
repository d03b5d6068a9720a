# What a Linux desktop expects beside the programs, and the Debian package made of it all.
#
# Installed with the programs: the manual pages map2qcf(1) and map2qcf-gui(1) in English and
# Russian, the file type of *.map files (shared-mime-info; the desktop entry declares it), the
# copyright file and the Debian changelog. tools/package then runs CPack's DEB generator over
# this install and writes build/package/map2qcf_<version>-<revision>_<arch>.deb; Depends
# comes from dpkg-shlibdeps over the installed programs.
if(NOT UNIX OR APPLE)
    return()
endif()

include(GNUInstallDirs)
find_program(M2Q_GZIP gzip REQUIRED)

set(m2q_debian_revision 1)
set(m2q_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(m2q_packaging_out ${PROJECT_BINARY_DIR}/packaging)

# The changelog speaks for the package version; it must have an entry for this one.
file(STRINGS ${m2q_packaging_dir}/changelog m2q_changelog_head LIMIT_COUNT 1)
set(m2q_package_version "${PROJECT_VERSION}-${m2q_debian_revision}")
if(NOT m2q_changelog_head MATCHES "^map2qcf \\(${m2q_package_version}\\) ")
    message(FATAL_ERROR "packaging/changelog starts with \"${m2q_changelog_head}\"; "
        "add an entry for version ${m2q_package_version} at its top")
endif()

# gzip -9n, as Debian wants them: no name and no time stamp inside, so a rebuild is identical.
set(m2q_gzipped)
function(m2q_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${M2Q_GZIP} -9 -n -c ${source} > ${output}
        DEPENDS ${source}
        COMMENT "Compressing ${output}")
    set(m2q_gzipped ${m2q_gzipped} ${output} PARENT_SCOPE)
endfunction()

set(m2q_manual_pages map2qcf)
if(TARGET map2qcf-gui)
    list(APPEND m2q_manual_pages map2qcf-gui)
endif()
foreach(page ${m2q_manual_pages})
    foreach(language en ru)
        # English is the default language: its pages stand directly in man/ and man1/.
        set(folder "")
        if(NOT language STREQUAL "en")
            set(folder "${language}/")
        endif()
        set(page_out ${m2q_packaging_out}/man/${folder}${page}.1)
        configure_file(${m2q_packaging_dir}/man/${folder}${page}.1 ${page_out} @ONLY)
        m2q_gzip(${page_out} ${page_out}.gz)
        install(FILES ${page_out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${folder}man1)
    endforeach()
endforeach()

m2q_gzip(${m2q_packaging_dir}/changelog ${m2q_packaging_out}/changelog.Debian.gz)
add_custom_target(m2q_packaging_files ALL DEPENDS ${m2q_gzipped})

install(FILES ${m2q_packaging_dir}/copyright ${m2q_packaging_out}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET map2qcf-gui)
    install(FILES ${m2q_packaging_dir}/map2qcf.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME map2qcf)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "map2qcf maintainers <maintainers@users.noreply.c-seed-37f0b53e.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converter of Modbus register maps into OPC server configurations")
set(CPACK_PACKAGE_DESCRIPTION
    "map2qcf converts a Modbus register map exported from a controller (*.map)
into the configuration file of an OPC server (*.qcf): an indented XML document
in the Windows-1251 code page. The map becomes a tree of one server, one serial
bus, one Modbus device, one group per request section and one tag per variable.

The package holds the map2qcf command, for batch work and pipes, and the
map2qcf-gui window, which shows the converted tree before it saves it. File
managers offer the window for *.map files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${m2q_debian_revision})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see it: the window needs a platform plugin.
if(TARGET map2qcf-gui)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
# Qt's own texts of the dialogs and message boxes in Russian.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
include(CPack)
