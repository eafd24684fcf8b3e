# Every fuzz target, declared once: fuzz/CMakeLists.txt builds them as
# libFuzzer programs, tests/fuzz/CMakeLists.txt as replays of their corpora.
tr_add_fuzzer(container_archive container_archive.cpp tr_container)
tr_add_fuzzer(formats_dictionary formats_dictionary.cpp tr_preview tr_formats)
tr_add_fuzzer(pixels_prepare pixels_prepare.cpp tr_picture)
tr_add_fuzzer(rle_lzh_expand rle_lzh_expand.cpp tr_container)
tr_add_fuzzer(undo_journal undo_journal.cpp tr_journal)
tr_add_fuzzer(patcher_index patcher_index.cpp tr_patcher_core)
tr_add_fuzzer(export_list export_list.cpp tr_editor_core)
tr_add_fuzzer(journal_append journal_append.cpp tr_journal)
tr_add_fuzzer(formats_rebuild formats_rebuild.cpp tr_formats)
