# The import commands and their preview, driven headless with scripted
# dialogs (included from this folder's CMakeLists.txt): directly, and from
# the main window's toolbar.
tr_add_test(import_command_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_command_test.cpp
  LIBS tr_editor tr_sample_game)

tr_add_test(import_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/scripted_dialogs.cpp
  LIBS tr_editor_test_support tr_editor Qt6::Test)
