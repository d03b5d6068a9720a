# Saves aimed at FIFOs, devices, sockets and links, and maps too large to read.
if(TARGET map2qcf)
    m2q_add_test(tst_specialfiles SOURCES tst_specialfiles.cpp)
    target_compile_definitions(tst_specialfiles PRIVATE M2Q_CLI_PATH="$<TARGET_FILE:map2qcf>")
    add_dependencies(tst_specialfiles map2qcf)
endif()
