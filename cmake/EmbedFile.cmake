# Embeds a file of assets/ into the program as a C++ byte array.
# vl_embed_file(target SYMBOL file) defines, in namespace vl::assets,
#   extern const unsigned char SYMBOL[]; extern const std::size_t SYMBOL_size;
# and makes the header "assets/SYMBOL.hpp" available to the target.

function(vl_embed_file target symbol file)
  set(out_dir ${CMAKE_BINARY_DIR}/generated/assets)
  set(out_cpp ${out_dir}/${symbol}.cpp)
  set(out_hpp ${out_dir}/${symbol}.hpp)
  add_custom_command(
    OUTPUT ${out_cpp} ${out_hpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DSYMBOL=${symbol} -DOUT_CPP=${out_cpp} -DOUT_HPP=${out_hpp}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFileRun.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedFileRun.cmake
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${out_cpp} ${out_hpp})
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()
