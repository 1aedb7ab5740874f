# Turns the button pictures (DIR/<id>.png) into C++ rows (OUT) for
# app/pictures.cpp: { id, "bytes", size }, by id.
#   cmake -DDIR=data/pictures -DOUT=rows.inc -P pictures.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT DIR OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DDIR=data/pictures -DOUT=rows.inc -P pictures.cmake")
endif()

file(GLOB files "${DIR}/*.png")
list(SORT files)
set(body "// Generated from ${DIR} by pictures.cmake; do not edit.\n")
foreach(f ${files})
  get_filename_component(name "${f}" NAME_WE)
  if(NOT name MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${f}: a picture is named by its number")
  endif()
  file(SIZE "${f}" size)
  file(READ "${f}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
  string(APPEND body "{${name}, \"${bytes}\", ${size}},\n")
endforeach()
file(WRITE "${OUT}.tmp" "${body}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
