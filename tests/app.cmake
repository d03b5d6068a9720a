# The window: main form, tree model adapter and their small rules.
if(TARGET map2qcf_app)
    m2q_add_test(tst_mainwindow SOURCES tst_mainwindow.cpp LIBS map2qcf_app Qt6::Widgets)
endif()
