# Turns the toolbar pictures (DIR/*.svg) into C++ rows (OUT) for
# app/toolbar_art.cpp: { "name", R"svg(text)svg" }, by name.
#   cmake -DDIR=data/icons -DOUT=rows.inc -P toolbar_pictures.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT DIR OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DDIR=data/icons -DOUT=rows.inc -P toolbar_pictures.cmake")
endif()

file(GLOB files "${DIR}/*.svg")
list(SORT files)
set(body "// Generated from ${DIR} by toolbar_pictures.cmake; do not edit.\n")
foreach(f ${files})
  get_filename_component(name "${f}" NAME_WE)
  file(READ "${f}" text)
  string(FIND "${text}" ")svg\"" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${f}: holds the text ')svg\"'")
  endif()
  string(APPEND body "{\"${name}\", R\"svg(${text})svg\"},\n")
endforeach()
file(WRITE "${OUT}.tmp" "${body}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
