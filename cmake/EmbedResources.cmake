# Script mode: cmake -DROOT=<folder> -DOUT=<file.cpp> -P EmbedResources.cmake
# Writes a C++ source that registers every file under ROOT as a built-in file.
# Resource name: the file name without folders and from its first "." on;
# resource type: the text after its last ".", upper-cased. Names may hold
# blanks and brackets (the combined citation keys).
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/*)
list(SORT _files)

set(_arrays "")
set(_calls "")
set(_keys "")
set(_i 0)
foreach(_rel IN LISTS _files)
  get_filename_component(_base "${_rel}" NAME)
  string(FIND "${_base}" "." _first)
  string(FIND "${_base}" "." _last REVERSE)
  if(_first EQUAL -1)
    set(_name "${_base}")
    set(_type "")
  else()
    string(SUBSTRING "${_base}" 0 ${_first} _name)
    math(EXPR _from "${_last} + 1")
    string(SUBSTRING "${_base}" ${_from} -1 _type)
    string(TOUPPER "${_type}" _type)
  endif()
  set(_key "${_name}|${_type}")
  if(_key IN_LIST _keys)
    list(FIND _keys "${_key}" _at)
    list(GET _files ${_at} _other)
    message(FATAL_ERROR "Built-in files ${_other} and ${_rel} have the same resource name "
                        "\"${_name}\" and type \"${_type}\"")
  endif()
  list(APPEND _keys "${_key}")

  file(READ "${ROOT}/${_rel}" _hex HEX)
  string(LENGTH "${_hex}" _hexlen)
  math(EXPR _size "${_hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
         _bytes "${_bytes}")
  if(_size EQUAL 0)
    set(_bytes "0x00")
  endif()
  string(APPEND _arrays "// ${_rel}\nconst unsigned char File${_i}[] = {\n${_bytes}};\n")
  string(APPEND _calls
         "    RegisterBuiltInFile(\"${_name}\", \"${_type}\", Bytes(File${_i}, ${_size}));\n")
  math(EXPR _i "${_i} + 1")
endforeach()

set(_text "// Generated from the built-in files; do not edit.
#include <cstddef>
#include <string_view>

#include \"core/ZelkVerConsts.h\"

namespace zelk {
namespace {

std::string_view Bytes(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

${_arrays}
} // namespace

void RegisterBuiltInResources() {
${_calls}}

} // namespace zelk
")

# Rewrite only on change, so that an unchanged table is not recompiled.
if(EXISTS ${OUT})
  file(READ ${OUT} _old)
  if(_old STREQUAL _text)
    return()
  endif()
endif()
file(WRITE ${OUT} "${_text}")
