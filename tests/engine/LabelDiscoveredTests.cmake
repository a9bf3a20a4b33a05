# lw_label_discovered_tests(<list variable> <labels>): gives every test that
# gtest_discover_tests(... TEST_LIST <list variable>) found the labels "<labels>" (a list such as
# "render;tsan") when ctest reads the tests. A list does not survive gtest_discover_tests'
# PROPERTIES argument: only its first element would become a label.
function(lw_label_discovered_tests list_var labels)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${list_var}_labels.cmake)
  file(WRITE ${file}
    "foreach(t IN LISTS ${list_var})\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
