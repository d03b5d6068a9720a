# The window: main form, tree model adapter and their small rules.
if(TARGET map2qcf_app)
    m2q_add_test(tst_mainwindow SOURCES tst_mainwindow.cpp LIBS map2qcf_app Qt6::Widgets)
    target_compile_definitions(tst_mainwindow PRIVATE M2Q_GUI_PATH="$<TARGET_FILE:map2qcf-gui>")
    add_dependencies(tst_mainwindow map2qcf-gui)
endif()
