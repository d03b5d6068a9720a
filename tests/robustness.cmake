# Faults and hostile inputs: saves that fail midway, opens of files that are not there, and
# maps no controller would export. Set M2Q_HEAVY_TESTS=1 for the full-size hostile inputs.
m2q_add_test(tst_hostileinputs SOURCES tst_hostileinputs.cpp DocumentCheck.cpp)
# The full disk is simulated with a POSIX file-size limit.
if(TARGET map2qcf AND UNIX)
    m2q_add_test(tst_savefaults SOURCES tst_savefaults.cpp)
    target_compile_definitions(tst_savefaults PRIVATE M2Q_CLI_PATH="$<TARGET_FILE:map2qcf>")
    add_dependencies(tst_savefaults map2qcf)
endif()
