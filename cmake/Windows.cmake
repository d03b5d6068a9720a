# The Windows programs: icon, version information and manifest as resources of each, and the
# window built as a GUI program, so that starting it opens no console window beside it.

function(m2q_windows_resources target file description)
    set(M2Q_RC_TARGET ${target})
    set(M2Q_RC_FILE ${file})
    set(M2Q_RC_DESCRIPTION "${description}")
    set(M2Q_RC_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/map2qcf.ico)
    set(M2Q_RC_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest)
    set(rc ${PROJECT_BINARY_DIR}/windows/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${M2Q_RC_ICON} ${M2Q_RC_MANIFEST})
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
