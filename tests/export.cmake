m2q_add_test(tst_configwriter SOURCES tst_configwriter.cpp)
m2q_add_test(tst_savefixups SOURCES tst_savefixups.cpp)
