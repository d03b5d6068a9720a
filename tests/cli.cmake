# The map2qcf command, run as a process.
if(TARGET map2qcf)
    m2q_add_test(tst_cli SOURCES tst_cli.cpp LIBS map2qcf_cli)
    target_compile_definitions(tst_cli PRIVATE M2Q_CLI_PATH="$<TARGET_FILE:map2qcf>")
    add_dependencies(tst_cli map2qcf)
endif()
