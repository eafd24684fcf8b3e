# Preview images of stored textures and the TGA files built from them.
tr_core_library(tr_preview preview_image.cpp tga_writer.cpp)
target_link_libraries(tr_preview PUBLIC tr_formats tr_io)
