# Map import: single lines, the conversion and the load; the examples against their expected
# configuration files.
m2q_add_test(tst_mapline SOURCES tst_mapline.cpp)
m2q_add_test(tst_mapimport SOURCES tst_mapimport.cpp)
m2q_add_test(tst_conversionnotes SOURCES tst_conversionnotes.cpp)
m2q_add_test(tst_examples SOURCES tst_examples.cpp)
