# The window: main form, tree view and model adapter, node properties, their small rules.
if(TARGET map2qcf_app)
    m2q_add_test(tst_mainwindow SOURCES tst_mainwindow.cpp LIBS map2qcf_app Qt6::Widgets)
    m2q_add_test(tst_configtreeview SOURCES tst_configtreeview.cpp LIBS map2qcf_app Qt6::Widgets)
    m2q_add_test(tst_nodeproperties SOURCES tst_nodeproperties.cpp LIBS map2qcf_app Qt6::Widgets)
    m2q_add_test(tst_textwidthestimate SOURCES tst_textwidthestimate.cpp LIBS map2qcf_app Qt6::Widgets)
endif()
