# map2qcf under valgrind's memcheck (tests/memcheck.sh). Not in the sanitizer build: the
# sanitizers' own memory handling and valgrind's do not mix.
if(TARGET map2qcf AND UNIX AND NOT M2Q_SANITIZE)
    add_test(NAME memcheck
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/memcheck.sh $<TARGET_FILE:map2qcf> ${PROJECT_SOURCE_DIR})
    set_tests_properties(memcheck PROPERTIES SKIP_RETURN_CODE 77)
endif()
