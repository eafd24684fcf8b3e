# The import commands and their preview, driven headless with scripted
# dialogs (included from this folder's CMakeLists.txt).
tr_add_test(import_command_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_command_test.cpp
  LIBS tr_editor tr_sample_game)
