# Turns the settings catalogue table (IN, tab-separated: id, key, set, type,
# default) into a header of id constants named by key (OUT), in namespace stg:
#   cmake -DIN=data/settings_catalogue.tsv -DOUT=settings_ids.h -P settings_ids.cmake
# The table itself is checked by settings_catalogue.cmake.

cmake_minimum_required(VERSION 3.25)

if(NOT IN OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DIN=table.tsv -DOUT=settings_ids.h -P settings_ids.cmake")
endif()

file(STRINGS "${IN}" lines)
set(body "")
set(seen_header OFF)
foreach(line IN LISTS lines)
  string(REPLACE "\r" "" line "${line}")
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(NOT seen_header)
    set(seen_header ON)
    continue()
  endif()
  if(NOT line MATCHES "^(-?[0-9]+)\t([A-Za-z_][A-Za-z0-9_]*)\t")
    message(FATAL_ERROR "${IN}: no id and key in: ${line}")
  endif()
  string(APPEND body "inline constexpr int32_t ${CMAKE_MATCH_2} = ${CMAKE_MATCH_1};\n")
endforeach()

set(text "// Ids of the settings by key. Generated from data/settings_catalogue.tsv.
#pragma once

#include <cstdint>

namespace stg {
${body}}  // namespace stg
")

file(WRITE "${OUT}" "${text}")
