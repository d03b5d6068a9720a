# The Windows programs: icon, version information and manifest as resources of each, and the
# window built as a GUI program, so that starting it opens no console window beside it.

# The icon, made from the window's 256 px image with ImageMagick: the title bar, Explorer and
# the Start menu each take the image of their size (16, 24, 32, 48 px) instead of shrinking
# the large one themselves, which blurs it. tools/windows-build gives it to the installer.
find_program(M2Q_CONVERT convert REQUIRED)
set(M2Q_ICON ${PROJECT_BINARY_DIR}/windows/map2qcf.ico)
set(m2q_icon_image ${PROJECT_SOURCE_DIR}/app/map2qcf-gui.png)
add_custom_command(OUTPUT ${M2Q_ICON}
    COMMAND ${M2Q_CONVERT} ${m2q_icon_image} -define icon:auto-resize=256,48,32,24,16 ${M2Q_ICON}
    DEPENDS ${m2q_icon_image}
    COMMENT "Making the icon of the Windows programs")
add_custom_target(m2q_windows_icon DEPENDS ${M2Q_ICON})

function(m2q_windows_resources target file description)
    set(M2Q_RC_TARGET ${target})
    set(M2Q_RC_FILE ${file})
    set(M2Q_RC_DESCRIPTION "${description}")
    set(M2Q_RC_ICON ${M2Q_ICON})
    set(M2Q_RC_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest)
    set(rc ${PROJECT_BINARY_DIR}/windows/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${M2Q_RC_ICON} ${M2Q_RC_MANIFEST})
    add_dependencies(${target} m2q_windows_icon)
endfunction()

m2q_windows_resources(map2qcf map2qcf.exe
    "map2qcf: Modbus register maps into OPC server configurations (command)")
if(TARGET map2qcf-gui)
    m2q_windows_resources(map2qcf-gui map2qcf-gui.exe
        "map2qcf: Modbus register maps into OPC server configurations")
    set_target_properties(map2qcf-gui PROPERTIES WIN32_EXECUTABLE ON)
endif()

# The version for tools/windows-build, which names the packages by it.
file(WRITE ${PROJECT_BINARY_DIR}/windows/version ${PROJECT_VERSION})
